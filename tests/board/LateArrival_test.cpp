// Late arrival: a more urgent request that comes due while an entry stacks its frame takes the
// vector fetch, and the entry's own exception is tail-chained after it. On a program of ours
// whose timer request (IRQ 8) comes due a chosen number of cycles after the timer starts, around
// the entry of a software request (IRQ 0) of lower priority.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

constexpr std::uint64_t kIrq0 = 1;

// What IRQ 8's handler finds at its first instruction.
struct AtTimerHandler {
    Cycles due = 0;  // the cycle the timer's request rose
    Cycles now = 0;
    std::uint32_t excReturn = 0;
    std::vector<ActiveException> active;
    bool irq0Pending = false;
    std::uint64_t entries = 0;
};

AtTimerHandler runWithPeriod(std::uint16_t period) {
    Board board(program("late_arrival"));
    board.write<std::uint32_t>("period", period);
    board.reset();
    AtTimerHandler seen;
    board.addBreakpoint(label(board, "pend"));
    EXPECT_EQ(board.runFor(2000), StopReason::Breakpoint);
    seen.due = board.timer0().nextEvent();
    board.removeBreakpoint(label(board, "pend"));
    board.addBreakpoint(label(board, "irq8_handler"));
    EXPECT_EQ(board.runFor(2000), StopReason::Breakpoint);
    EXPECT_FALSE(board.error()) << board.error()->message;
    seen.now = board.cycles();
    seen.excReturn = board.readRegister(CoreRegister::LR);
    seen.active = board.exceptions().activeExceptions();
    seen.irq0Pending = (board.nvic().pending() & kIrq0) != 0;
    seen.entries = board.exceptions().entries();
    // Both handlers run to the end, IRQ 8's first.
    board.removeBreakpoint(label(board, "irq8_handler"));
    EXPECT_EQ(board.runFor(2000), StopReason::TimeReached);
    EXPECT_EQ(board.read<std::uint32_t>("count"), 2u);
    return seen;
}

TEST(LateArrivalTest, RequestDueDuringTheStackingTakesTheVectorFetch) {
    unsigned late = 0, nested = 0;
    for (std::uint16_t period = 1; period <= 24; ++period) {
        SCOPED_TRACE("period " + std::to_string(period));
        const AtTimerHandler seen = runWithPeriod(period);
        ASSERT_FALSE(seen.active.empty());
        const ActiveException& entered = seen.active.front();
        if (!seen.irq0Pending && seen.active.size() == 1) continue;  // before IRQ 0 was pended
        if (seen.excReturn == ExceptionUnit::kReturnHandler) {
            // It came due after IRQ 0's entry: it preempts IRQ 0's handler.
            ++nested;
            ASSERT_EQ(seen.active.size(), 2u);
            EXPECT_GT(seen.due, entered.since + ExceptionUnit::kEntryCycles);
            continue;
        }
        // On the thread's frame, with IRQ 0 still pending, at the end of the one entry.
        EXPECT_EQ(seen.excReturn, ExceptionUnit::kReturnThreadBasic);
        EXPECT_TRUE(seen.irq0Pending);
        ASSERT_EQ(seen.active.size(), 1u);
        EXPECT_EQ(entered.exception, ExceptionUnit::kFirstIrqException + 8);
        EXPECT_EQ(seen.entries, 1u);
        EXPECT_EQ(seen.now, entered.since + ExceptionUnit::kEntryCycles);
        EXPECT_LE(seen.due, entered.since + ExceptionUnit::kEntryCycles);
        if (seen.due > entered.since) ++late;  // not yet due when the entry began
    }
    EXPECT_EQ(late, ExceptionUnit::kEntryCycles);  // one period for each cycle of the stacking
    EXPECT_GT(nested, 0u);
}

}  // namespace
}  // namespace board::testing
