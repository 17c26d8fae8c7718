// The core asleep (programs/sleep.s): WFI and WFE sleep with time jumping from event to event,
// and the interrupts come at the same cycles as in the idle loop; SEV lets one WFE through;
// SEVONPEND makes a held-off request an event; SLEEPONEXIT keeps the thread asleep.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

constexpr Cycles kTimerPeriod = 1000;

// The cycles between the first two entries into the timer's handler, and the count then.
Cycles handlerInterval(Board& board) {
    const std::uint32_t handler = label(board, "irq8_handler");
    board.addBreakpoint(handler);
    EXPECT_EQ(board.runFor(1'000'000), StopReason::Breakpoint);
    const Cycles first = board.cycles();
    stepOver(board, handler);
    EXPECT_EQ(board.runFor(1'000'000), StopReason::Breakpoint);
    board.removeBreakpoint(handler);
    return board.cycles() - first;
}

class SleepTest : public ::testing::Test {
  protected:
    Board board{program("sleep")};
    std::uint32_t count() const { return board.read<std::uint32_t>("count"); }
    std::uint32_t woken() const { return board.read<std::uint32_t>("woken"); }
};

TEST_F(SleepTest, WaitForInterruptSleepsFromInterruptToInterruptAsTheIdleLoopDoes) {
    select(board, 0);
    Board idle{program("idle_timer")};
    EXPECT_EQ(handlerInterval(board), kTimerPeriod);
    EXPECT_EQ(handlerInterval(idle), kTimerPeriod);
    ASSERT_EQ(board.runFor(100'000), StopReason::TimeReached);
    ASSERT_FALSE(board.error()) << board.error()->message;
    // Each interrupt wakes the WFI once; the thread counts the wake after the handler.
    EXPECT_GE(count(), 100u);
    EXPECT_LE(count() - woken(), 1u);
    EXPECT_GE(board.sleeps(), count() - 1u);
    // The loop between interrupts is not executed: a handler run is 15 instructions and a wake
    // 6, and the set-up a few more.
    EXPECT_LT(board.instructions(), 25u * count());
}

TEST_F(SleepTest, SendEventLetsOneWaitForEventThrough) {
    select(board, 1);
    board.addBreakpoint(label(board, "after_first_wfe"));
    ASSERT_EQ(board.runFor(1'000'000), StopReason::Breakpoint);
    EXPECT_EQ(board.sleeps(), 0u);
    EXPECT_EQ(count(), 0u);  // it did not wait for the timer
    board.removeBreakpoint(label(board, "after_first_wfe"));
    board.addBreakpoint(label(board, "sev_idle"));
    ASSERT_EQ(board.runFor(1'000'000), StopReason::Breakpoint);
    ASSERT_FALSE(board.error()) << board.error()->message;
    // The second WFE slept until the timer's interrupt was taken.
    EXPECT_GT(board.sleeps(), 0u);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(woken(), 2u);
}

TEST_F(SleepTest, WithSevOnPendAHeldOffRequestEndsAWaitForEvent) {
    select(board, 2);
    board.addBreakpoint(label(board, "sevonpend_woke"));
    ASSERT_EQ(board.runFor(1'000'000), StopReason::Breakpoint);
    EXPECT_EQ(woken(), 1u);
    EXPECT_EQ(count(), 0u);  // PRIMASK still holds the request off
    EXPECT_GT(board.sleeps(), 0u);
    board.removeBreakpoint(label(board, "sevonpend_woke"));
    ASSERT_EQ(board.runFor(100), StopReason::TimeReached);
    ASSERT_FALSE(board.error()) << board.error()->message;
    EXPECT_EQ(count(), 1u);  // taken once unmasked
    EXPECT_EQ(board.pc(), label(board, "sevonpend_idle"));
}

TEST_F(SleepTest, WithoutSevOnPendAHeldOffRequestLeavesTheCoreAsleep) {
    select(board, 3);
    ASSERT_EQ(board.runFor(50'000), StopReason::TimeReached);
    ASSERT_FALSE(board.error()) << board.error()->message;
    EXPECT_EQ(board.pc(), label(board, "masked_sleep"));
    EXPECT_EQ(woken(), 0u);
    EXPECT_EQ(count(), 0u);
    // A run that ends in sleep goes on sleeping in the next.
    ASSERT_EQ(board.runFor(50'000), StopReason::TimeReached);
    EXPECT_EQ(board.pc(), label(board, "masked_sleep"));
    EXPECT_EQ(woken(), 0u);
}

TEST_F(SleepTest, AsleepInThreadModeTheCoreIsIdle) {
    select(board, 3);
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    ASSERT_FALSE(board.error()) << board.error()->message;
    EXPECT_EQ(board.pc(), label(board, "masked_sleep"));
}

TEST_F(SleepTest, SleepOnExitKeepsTheThreadAsleepBetweenHandlers) {
    select(board, 4);
    ASSERT_EQ(board.runFor(20'000), StopReason::TimeReached);
    ASSERT_FALSE(board.error()) << board.error()->message;
    EXPECT_GE(count(), 19u);
    EXPECT_EQ(woken(), 0u);  // the thread never got past the instruction after its WFI
    EXPECT_GE(board.sleeps(), count() - 1u);
}

TEST_F(SleepTest, AResetWakesTheCoreFromSleepOnExit) {
    select(board, 5);
    board.write<std::uint32_t>("boots", 0);
    ASSERT_EQ(board.runFor(30'000), StopReason::TimeReached);
    ASSERT_FALSE(board.error()) << board.error()->message;
    // The watchdog expired while the core slept on exit; the device started again and so did
    // the program, each time.
    ASSERT_GE(board.resets().size(), 2u);
    EXPECT_EQ(board.resets().front().cause, ResetCause::Watchdog);
    EXPECT_EQ(board.read<std::uint32_t>("boots"), board.resets().size() + 1);
    EXPECT_EQ(woken(), 0u);
}

}  // namespace
}  // namespace board::testing
