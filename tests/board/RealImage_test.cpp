// The board runs the real pulsetach image: from reset to its idle loop and on, with a pulse
// train, without a guest error. What the image does is the firmware tests' business.
#include <gtest/gtest.h>

#include "board/Board.h"

namespace board {
namespace {

TEST(RealImageTest, RunsFromResetToTheIdleLoopAndOnWithoutGuestErrors) {
    Board board(PULSETACH_ELF);
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    EXPECT_FALSE(board.error()) << board.error()->message;
    EXPECT_EQ(board.clockHz(), 24'000'000u);
    board.addPulseSource(PulseProfile::fixed(10'000.0));
    ASSERT_EQ(board.runForSeconds(0.05), StopReason::TimeReached);
    EXPECT_FALSE(board.error()) << board.error()->message;
    EXPECT_GT(board.exceptions().entries(), 500u);
    // The idle loop is jumped over, not executed.
    EXPECT_LT(board.instructions(), board.cycles() / 10);
    EXPECT_GT(board.deepestStack(), 0u);
    EXPECT_LE(board.deepestStack(), 512u);
}

// A fault in one of the image's handlers enters faultISR, which spins with every handler of the
// image held off (they all have priority 0, the hard fault -1): the board runs on, the record
// stands still and its variables read as they were.
TEST(RealImageTest, AFaultInAHandlerLeavesTheImageSpinningInFaultIsrAndReadable) {
    Board board(PULSETACH_ELF);
    board.addPulseSource(PulseProfile::fixed(10'000.0));
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    ASSERT_EQ(board.runForSeconds(0.021), StopReason::TimeReached);
    const std::uint32_t o = board.read<std::uint32_t>("o");
    EXPECT_GE(o, 10u);  // recording: a sample every 2 ms
    // udf #0 at the start of the period step's handler.
    const std::uint32_t interrupto = board.image().symbol("interrupto").address & ~1u;
    constexpr std::uint8_t kUndefined[] = {0x00, 0xde};
    board.writeMemory(interrupto, kUndefined);
    ASSERT_EQ(board.runForSeconds(0.1), StopReason::TimeReached);
    EXPECT_FALSE(board.error()) << board.error()->message;
    const std::optional<FaultReport> fault = board.fault();
    ASSERT_TRUE(fault && fault->taken);
    EXPECT_EQ(fault->handler, "faultISR");
    EXPECT_TRUE(fault->inHandler);
    EXPECT_EQ(fault->fault.kind, FaultKind::UndefinedInstruction);
    EXPECT_EQ(fault->fault.pc, interrupto);
    EXPECT_EQ(board.pc(), board.image().symbol("faultISR").address & ~1u);
    EXPECT_LE(board.read<std::uint32_t>("o"), o + 1);  // at most the step that was due
    const std::uint32_t frozen = board.read<std::uint32_t>("o");
    ASSERT_EQ(board.runForSeconds(0.1), StopReason::TimeReached);
    EXPECT_EQ(board.read<std::uint32_t>("o"), frozen);
    EXPECT_GT(board.read<float>("i", frozen), 0.0f);  // the record's last sample, readable
}

// An NMI, set pending through ICSR as a debugger would, enters nmiISR, which spins with every
// other handler held off; the board runs on without an error and no fault is reported.
TEST(RealImageTest, AnNmiEntersNmiIsr) {
    Board board(PULSETACH_ELF);
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    constexpr std::uint32_t kIcsr = 0xE000ED04;
    constexpr std::uint8_t kNmiPendSet[] = {0x00, 0x00, 0x00, 0x80};  // bit 31
    board.writeMemory(kIcsr, kNmiPendSet);
    ASSERT_EQ(board.runForSeconds(0.01), StopReason::TimeReached);
    EXPECT_FALSE(board.error()) << board.error()->message;
    EXPECT_FALSE(board.fault());
    EXPECT_EQ(board.pc(), board.image().symbol("nmiISR").address & ~1u);
    ASSERT_TRUE(board.exceptions().current());
    EXPECT_EQ(board.exceptions().current()->exception, 2u);
}

}  // namespace
}  // namespace board
