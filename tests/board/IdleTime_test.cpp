// Time: jumps over the idle loop from one event to the next (the cycles of each instruction are
// CycleTiming_test's).
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

class IdleTimeTest : public ::testing::Test {
  protected:
    Board board{program("idle_timer"), logged()};
};

TEST_F(IdleTimeTest, SetUpRunsEveryInstructionWithoutJumps) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    EXPECT_EQ(board.pc(), label(board, "idle"));
    // Its loops' taken branches cost more than a cycle.
    EXPECT_GT(board.cycles(), board.instructions());
    EXPECT_EQ(board.idleJumps(), 0u);
}

TEST_F(IdleTimeTest, IdleLoopJumpsFromInterruptToInterrupt) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    Cycles started = 0;  // the control write starts the count
    for (const auto& record : board.accessLog().records()) {
        if (record.address == 0x40000000 && record.write) started = record.cycle;
    }
    ASSERT_GT(started, 0u);

    ASSERT_EQ(board.runFor(10'000'000), StopReason::TimeReached);
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);  // finish a handler the run ended in
    EXPECT_FALSE(board.error());
    const std::uint32_t count = board.read<std::uint32_t>("count");
    // One interrupt per 1000 cycles of simulated time, each one handler run.
    EXPECT_NEAR(static_cast<double>(count), static_cast<double>(board.cycles() - started) / 1000.0,
                1.0);
    EXPECT_EQ(count, board.exceptions().entries() + board.exceptions().tailChains());
    // A handler run is a few instructions; the idle loop in between is not executed.
    EXPECT_LT(board.instructions(), 20u * count);
    EXPECT_GE(board.idleJumps(), count - 1u);
}

TEST_F(IdleTimeTest, RunningOnFromWhereARunEndedLosesNoCycles) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    ASSERT_EQ(board.runFor(12'345), StopReason::TimeReached);
    const Cycles middle = board.cycles();
    ASSERT_EQ(board.runFor(1'000'000 - 12'345), StopReason::TimeReached);
    Board straight(program("idle_timer"));
    ASSERT_EQ(straight.runUntilIdle(), StopReason::Idle);
    ASSERT_EQ(straight.runFor(1'000'000), StopReason::TimeReached);
    EXPECT_GE(board.cycles(), middle);
    EXPECT_EQ(board.read<std::uint32_t>("count"), straight.read<std::uint32_t>("count"));
    EXPECT_EQ(board.instructions(), straight.instructions());
}

TEST_F(IdleTimeTest, NothingScheduledEndsTheRunAsIdle) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    const std::uint8_t stop[2] = {0, 0};
    board.writeMemory(0x40000000, stop);  // timer 0 control: stop mode
    EXPECT_EQ(board.runFor(kNever - board.cycles()), StopReason::Idle);
    EXPECT_FALSE(board.error());
}

}  // namespace
}  // namespace board::testing
