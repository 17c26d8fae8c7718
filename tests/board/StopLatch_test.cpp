// The stop latch keeps the first of each: the first guest error (with where and when), the first
// fault of an instruction and the run's first stop; a new run forgets the stop, not the error.
#include "board/run/StopLatch.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

class StopLatchTest : public ::testing::Test {
  protected:
    Emulator emulator;
    InstructionContext context{0x2ea, 40};
    Cycles now = 42;
    StopLatch latch{emulator, context, [this] { return now; }};
};

TEST_F(StopLatchTest, KeepsTheFirstGuestErrorWithTheRegisterAndTheTime) {
    const Access access{0x40000000, 8, false, 0, 0x2e8, 39};
    latch.refusedAccess(access, "the timer 0 control register is 16-bit", "timer 0 control");
    now = 50;
    latch.guestError("a later error");
    ASSERT_TRUE(latch.error());
    EXPECT_EQ(latch.error()->message,
              "the timer 0 control register is 16-bit: 8-bit read of 0x40000000 (timer 0 "
              "control) at PC 0x000002e8, cycle 39");
    EXPECT_EQ(latch.error()->pc, 0x2e8u);
    EXPECT_EQ(latch.error()->cycle, 42u);
    EXPECT_EQ(latch.stopReason(), StopReason::Error);
}

TEST_F(StopLatchTest, AnErrorOfTheInstructionIsStampedWithItsPcAndTheTimeNow) {
    latch.guestError("exception return with no handler running");
    ASSERT_TRUE(latch.error());
    EXPECT_EQ(latch.error()->message,
              "exception return with no handler running at PC 0x000002ea, cycle 42");
    EXPECT_EQ(latch.error()->pc, 0x2eau);
}

TEST_F(StopLatchTest, TheFirstStopCountsAndANewRunForgetsItButNotTheError) {
    latch.stop(StopReason::Breakpoint);
    latch.guestError("late");
    EXPECT_EQ(latch.stopReason(), StopReason::Breakpoint);
    ASSERT_TRUE(latch.error());
    latch.startRun();
    EXPECT_FALSE(latch.stopping());
    EXPECT_TRUE(latch.error());
    latch.reset();
    EXPECT_FALSE(latch.error());
}

TEST_F(StopLatchTest, TheFirstFaultOfAnInstructionIsTakenOnce) {
    latch.raiseFault(undefinedInstruction(0x2ea));
    latch.raiseFault(divideByZero(0x2ec));
    ASSERT_TRUE(latch.faultPending());
    const std::optional<Fault> fault = latch.takeFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, FaultKind::UndefinedInstruction);
    EXPECT_EQ(fault->pc, 0x2eau);
    EXPECT_FALSE(latch.faultPending());
    EXPECT_FALSE(latch.takeFault());
    EXPECT_FALSE(latch.stopping()) << "a fault is taken, not a stop";
}

}  // namespace
}  // namespace board::testing
