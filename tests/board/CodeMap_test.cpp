// The code map after a debugger's small writes into flash, each relearnt on its own window,
// equals the map learnt afresh from the same bytes.
#include "board/run/CodeMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace board {
namespace {

constexpr Range kFlash{0, 0x100};

// Thumb halfwords.
constexpr std::uint16_t kNop = 0xBF00;
constexpr std::uint16_t kBranchToSelf = 0xE7FE;  // b .
constexpr std::uint16_t kIttttEq = 0xBF01;       // the next four instructions are conditional
constexpr std::uint16_t kIteEq = 0xBF0C;         // ite eq: two
constexpr std::uint16_t kMovs = 0x2001;          // movs r0, #1
constexpr std::uint16_t kWfi = 0xBF30;
constexpr std::uint16_t kSev = 0xBF40;
constexpr std::uint16_t kCpsid = 0xB672;                   // cpsid i
constexpr std::uint16_t kLdrWide[] = {0xF8D1, 0x0000};     // ldr.w r0, [r1]
constexpr std::uint16_t kMrsControl[] = {0xF3EF, 0x8014};  // mrs r0, CONTROL

// A program that has each kind of entry: IT blocks holding 32-bit instructions, a wait, an event,
// a mask write, a CONTROL read, a branch-to-self.
std::vector<std::uint8_t> program() {
    const std::uint16_t halfwords[] = {kMovs,         kIttttEq,       kLdrWide[0],    kLdrWide[1],
                                       kMovs,         kMrsControl[0], kMrsControl[1], kNop,
                                       kWfi,          kSev,           kCpsid,         kIteEq,
                                       kMovs,         kLdrWide[0],    kLdrWide[1],    kNop,
                                       kBranchToSelf, kNop,           kNop,           kNop};
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t halfword : halfwords) {
        bytes.push_back(static_cast<std::uint8_t>(halfword));
        bytes.push_back(static_cast<std::uint8_t>(halfword >> 8));
    }
    bytes.resize(0x60, 0);
    return bytes;
}

struct Entry {
    std::uint8_t flags, cycles, size, timingFlags, operands;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const CodeMap& map) {
    std::vector<Entry> all;
    for (std::uint32_t at = kFlash.begin; at < kFlash.end; at += 2) {
        const InstructionTiming& timing = map.timingAt(at);
        all.push_back({map.flagsAt(at), timing.cycles, timing.size, timing.flags, timing.operands});
    }
    return all;
}

std::vector<Entry> learntAfresh(const ThumbDecoder& decoder,
                                const std::vector<std::uint8_t>& bytes) {
    CodeMap map(kFlash, decoder);
    map.learn(kFlash.begin, bytes);
    return entries(map);
}

struct Write {
    const char* what;
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

TEST(CodeMapTest, RelearningAWriteEqualsLearningAfresh) {
    const ThumbDecoder decoder;
    const Write writes[] = {
        {"an IT block's first conditional instruction becomes 16-bit", 4, {0x01, 0x20, 0x00, 0xBF}},
        {"the IT itself becomes a nop: its block is no longer conditional", 2, {0x00, 0xBF}},
        {"the block's last instruction becomes an IT whose block reaches past it",
         14,
         {0x01, 0xBF}},
        {"the second half of a 32-bit instruction alone: its load now writes the PC",
         6,
         {0x00, 0xF0}},
        {"one odd byte: a conditional 16-bit instruction becomes the first half of a 32-bit one,"
         " which moves the block's later instructions",
         9,
         {0xF8}},
        {"across an instruction boundary", 13, {0xBF, 0x40, 0xBF}},
        {"a branch-to-self destroyed", 32, {0x00, 0xBF}},
        {"a branch-to-self created", 34, {0xFE, 0xE7}},
        {"a wait and an event become a mask write and a CONTROL read",
         16,
         {0x72, 0xB6, 0xEF, 0xF3, 0x14, 0x80}},
        {"past the code, at the end of what the map knows", 0x5E, {0x01, 0xBF}},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        std::vector<std::uint8_t> bytes = program();
        CodeMap map(kFlash, decoder);
        map.learn(kFlash.begin, bytes);
        const std::vector<Entry> before = entries(map);
        for (std::size_t byte = 0; byte < write.bytes.size(); ++byte) {
            bytes[write.address + byte] = write.bytes[byte];
        }
        const auto end = static_cast<std::uint32_t>(write.address + write.bytes.size());
        map.relearn(kFlash.begin, bytes, {write.address, end});
        const std::vector<Entry> expected = learntAfresh(decoder, bytes);
        EXPECT_NE(before, expected);  // the write changes the map: the case shows something
        EXPECT_EQ(entries(map), expected);
    }
}

// A load as a debugger makes it: the program written a few bytes at a time over other code,
// each write relearnt on its own.
TEST(CodeMapTest, ManySmallWritesEqualLearningAfresh) {
    const ThumbDecoder decoder;
    const std::vector<std::uint8_t> loaded = program();
    for (const std::size_t chunk : {1u, 2u, 3u, 6u}) {
        SCOPED_TRACE(chunk);
        std::vector<std::uint8_t> bytes(loaded.size());
        for (std::size_t at = 0; at < bytes.size(); at += 2) {  // IT blocks everywhere
            bytes[at] = static_cast<std::uint8_t>(kIttttEq);
            bytes[at + 1] = static_cast<std::uint8_t>(kIttttEq >> 8);
        }
        CodeMap map(kFlash, decoder);
        map.learn(kFlash.begin, bytes);
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            const std::size_t end = std::min(bytes.size(), at + chunk);
            for (std::size_t byte = at; byte < end; ++byte) bytes[byte] = loaded[byte];
            map.relearn(kFlash.begin, bytes,
                        {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end)});
            ASSERT_EQ(entries(map), learntAfresh(decoder, bytes)) << "after the write at " << at;
        }
    }
}

}  // namespace
}  // namespace board
