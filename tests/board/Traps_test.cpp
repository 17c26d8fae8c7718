// CCR's traps and the misaligned multi-word access, on decoded instructions and given registers:
// each traps only where its setting and the operands say so.
#include "board/run/Traps.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "board/decode/ThumbDecoder.h"

namespace board {
namespace {

struct TrapCase {
    const char* what;
    std::vector<std::uint8_t> code;
    TrapSettings settings;
    std::array<std::uint32_t, 3> r0to2;
    std::optional<FaultKind> ccrFault;
    std::optional<FaultKind> multiWordFault;
};

constexpr std::uint32_t kPc = 0x300;

const TrapCase kCases[] = {
    // udiv r0, r1, r2
    {"divide by zero, trapped",
     {0xb1, 0xfb, 0xf2, 0xf0},
     {true, false},
     {0, 7, 0},
     FaultKind::DivideByZero,
     std::nullopt},
    {"divide by zero, untrapped",
     {0xb1, 0xfb, 0xf2, 0xf0},
     {false, true},
     {0, 7, 0},
     std::nullopt,
     std::nullopt},
    {"divide by one, trapped",
     {0xb1, 0xfb, 0xf2, 0xf0},
     {true, false},
     {0, 7, 1},
     std::nullopt,
     std::nullopt},
    // ldr r0, [r1]
    {"unaligned word load, trapped",
     {0x08, 0x68},
     {false, true},
     {0, 0x20000002, 0},
     FaultKind::UnalignedAccess,
     std::nullopt},
    {"unaligned word load, untrapped",
     {0x08, 0x68},
     {false, false},
     {0, 0x20000002, 0},
     std::nullopt,
     std::nullopt},
    {"aligned word load, trapped",
     {0x08, 0x68},
     {false, true},
     {0, 0x20000004, 0},
     std::nullopt,
     std::nullopt},
    // ldm r1!, {r0, r2}: off a word boundary it faults whatever CCR says
    {"misaligned multi-word load",
     {0x05, 0xc9},
     {false, false},
     {0, 0x20000002, 0},
     std::nullopt,
     FaultKind::UnalignedAccess},
    {"aligned multi-word load",
     {0x05, 0xc9},
     {false, true},
     {0, 0x20000004, 0},
     std::nullopt,
     std::nullopt},
};

TEST(TrapsTest, TrapOnlyWhereTheSettingAndTheOperandsSaySo) {
    const ThumbDecoder decoder;
    for (const TrapCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::optional<Instruction> instruction = decoder.decode(c.code, kPc);
        ASSERT_TRUE(instruction);
        const InstructionTiming timing = timingOf(*instruction);
        const InstructionAtPc at = [&] { return instruction; };
        const RegisterReader reg = [&](unsigned r) { return r < 3 ? c.r0to2[r] : 0u; };

        const std::optional<Fault> trap = ccrTrap(kPc, timing, c.settings, at, reg);
        ASSERT_EQ(trap.has_value(), c.ccrFault.has_value());
        if (trap) {
            EXPECT_EQ(trap->kind, *c.ccrFault);
            EXPECT_EQ(trap->pc, kPc);
        }
        const bool wordAligned = timing.has(InstructionTiming::kWordAligned);
        const std::optional<Fault> multiWord =
            wordAligned ? misalignedMultiWord(timing, at, reg) : std::nullopt;
        ASSERT_EQ(multiWord.has_value(), c.multiWordFault.has_value());
        if (multiWord) {
            EXPECT_EQ(multiWord->kind, *c.multiWordFault);
        }
    }
}

}  // namespace
}  // namespace board
