// The RAM write observer: every store a program instruction makes into RAM, with its PC, the
// bit-band alias's included; none of a debugger's writes; a refusal stops the run as a guest
// error; and nothing once it is detached.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace board {
namespace {

using testing::label;
using testing::program;

// Attaches an observer to a board, runs a small program and compares the reported stores with a
// list whose PCs are labels in that program. The observer logs each write and can refuse one
// address, which ends the run with an error. Start-up stores are reported as well, so fromMain
// filters them out before the comparison. Writes made through the board's own calls must leave the
// log unchanged.
class RecordingObserver final : public RamWriteObserver {
  public:
    std::optional<std::string> onRamWrite(const RamWrite& write) override {
        // Logged before the refusal is decided, so a refused write is in the list too.
        writes.push_back(write);
        if (refused && write.address == *refused) return std::string("refused by the test");
        return std::nullopt;
    }
    std::vector<RamWrite> writes;
    std::optional<std::uint32_t> refused;
};

// The compared part of a write; the defaulted == and the stream operator let EXPECT_EQ compare
// whole vectors and print the entries readably.
struct Seen {
    std::uint32_t address, size, value, pc;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.size << " bytes of " << hex(seen.value) << " to " << hex(seen.address)
               << " at PC " << hex(seen.pc);
}

class RamWritesTest : public ::testing::Test {
  protected:
    RamWritesTest() { board.setRamWriteObserver(&observer); }
    // The observer is declared after the board and so is destroyed first; detaching here keeps the
    // board from holding a dangling pointer.
    ~RamWritesTest() override { board.setRamWriteObserver(nullptr); }

    // What main wrote, in order (the start-up's zero fill before it left out).
    std::vector<Seen> fromMain() const {
        std::vector<Seen> seen;
        for (const RamWrite& write : observer.writes) {
            // The filter goes by address: it relies on the start-up code lying below main and on
            // the storing functions lying at or above it.
            if (write.pc >= label(board, "main")) {
                seen.push_back({write.address, write.size, write.value, write.pc});
            }
        }
        return seen;
    }
    std::uint32_t variable(const std::string& name) const {
        return board.image().symbol(name).address;
    }

    Board board{program("ram_writes")};
    RecordingObserver observer;
};

// The stack grows downwards, so the first word pushed lands at 0x2000FFFC.
constexpr std::uint32_t kStackTop = 0x20010000;

TEST_F(RamWritesTest, EveryStoreOfTheProgramWithItsPc) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    ASSERT_FALSE(board.error());
    const std::uint32_t word = variable("word"), pair = variable("pair");
    // Order matters, since the vectors are compared element by element. One instruction,
    // write_pair, stores two words and so gives two entries with the same PC, the lower address
    // first.
    const std::vector<Seen> expected = {
        {word, 4, 0x12345678, label(board, "write_word")},
        {pair + 1, 1, 0xAB, label(board, "write_byte")},
        {pair, 4, 0x12345678, label(board, "write_pair")},
        {pair + 4, 4, 0xAB, label(board, "write_pair")},
        // Bit 0 of the byte 0x12 set: the byte the alias store leaves in RAM.
        {word + 3, 1, 0x13, label(board, "write_bit")},
        {kStackTop - 4, 4, 0xAB, label(board, "write_stack")},
    };
    EXPECT_EQ(fromMain(), expected);
    // The word is little-endian, so word + 3 holds its top byte: 0x12 becomes 0x13 and 0x12345678
    // becomes 0x13345678.
    EXPECT_EQ(board.read<std::uint32_t>("word"), 0x13345678u);
    // The start-up's zero fill is the program's too.
    EXPECT_GT(observer.writes.size(), expected.size());
}

TEST_F(RamWritesTest, TheDebuggersWritesAreNotThePrograms) {
    board.write<std::uint32_t>("pair", 1);
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    board.writeMemory(variable("word"), bytes);
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    // The baseline is taken once the program idles, so an entry added later could come only from
    // the scheduled write.
    const std::size_t seen = observer.writes.size();
    // Due 0.1 ms ahead, inside the 1 ms run that follows, so it lands while the engine is running.
    board.scheduleWrite<std::uint32_t>("word", 7, board.seconds() + 1e-4);
    ASSERT_EQ(board.runFor(board.cyclesFor(1e-3)), StopReason::TimeReached);
    EXPECT_EQ(board.read<std::uint32_t>("word"), 7u) << "the host write happened";
    EXPECT_EQ(observer.writes.size(), seen);
    EXPECT_EQ(fromMain().size(), 6u);
}

TEST_F(RamWritesTest, ARefusedWriteStopsTheRunAtItsInstruction) {
    // This is the target of write_byte, the second store after main begins; the log therefore ends
    // at two entries, the word store and the refused one.
    observer.refused = variable("pair") + 1;
    EXPECT_EQ(board.runUntilIdle(), StopReason::Error);
    ASSERT_TRUE(board.error());
    const std::string& message = board.error()->message;
    // Searching backwards from position 0 can match only at the start, so the observer's own text
    // must lead the message.
    EXPECT_EQ(
        message.rfind("refused by the test: 8-bit write of 0xab to " + hex(*observer.refused), 0),
        0u)
        << message;
    EXPECT_NE(message.find("at PC " + hex(label(board, "write_byte"))), std::string::npos)
        << message;
    EXPECT_EQ(board.error()->pc, label(board, "write_byte"));
    EXPECT_EQ(fromMain().size(), 2u) << "the run went no further";
}

TEST_F(RamWritesTest, ADetachedObserverIsToldNothing) {
    // Detached before the first instruction, so even the start-up's stores must not show up.
    board.setRamWriteObserver(nullptr);
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    EXPECT_TRUE(observer.writes.empty());
    EXPECT_EQ(board.read<std::uint32_t>("word"), 0x13345678u) << "the program ran";
}

}  // namespace
}  // namespace board
