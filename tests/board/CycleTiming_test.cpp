// The cycle model on small programs of ours (programs/timing.s): each case's cycles worked out by
// hand from the processor's timing table, with the choices docs/board.md states where the table
// gives a range (P = 1, +1 for a 32-bit target that straddles a word, +1 for a target from a
// register or memory; a divide 1 + one cycle per 3 quotient bits, 2 to 12).
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "board/core/InstructionTiming.h"

namespace board::testing {
namespace {

struct TimingCase {
    const char* name;
    std::uint32_t selector;
    Cycles cycles;
    unsigned flashWaitStates = 0;
};

// Cycles from the case's first instruction to its end label, as a debugger with two
// breakpoints sees them.
Cycles measure(const TimingCase& c) {
    BoardOptions options;
    options.flashWaitStates = c.flashWaitStates;
    Board board(program("timing"), options);
    select(board, c.selector);
    const std::string start = "t" + std::to_string(c.selector);
    board.addBreakpoint(label(board, start));
    EXPECT_EQ(board.runFor(100'000), StopReason::Breakpoint);
    const Cycles begin = board.cycles();
    board.removeBreakpoint(label(board, start));
    board.addBreakpoint(label(board, start + "_end"));
    EXPECT_EQ(board.runFor(100'000), StopReason::Breakpoint);
    EXPECT_FALSE(board.error()) << board.error()->message;
    return board.cycles() - begin;
}

TEST(CycleTimingTest, EachCaseTakesTheCyclesWorkedOutFromTheTable) {
    const TimingCase cases[] = {
        // movs, adds, lsls, eor.w: 1 each.
        {"data processing", 0, 4},
        // ldr (after the table branch) 2, nop 1, ldr 2, then two pipelined loads 1 + 1.
        {"back-to-back loads", 1, 7},
        // ldr 2, nop 1, str 1, str 2, str 2 (each behind a store), ldr behind a store 2.
        {"stores", 2, 10},
        // push {r4-r7} 5, pop 5, ldr 2, stmia of 2 3, subs 1, ldm of 2 3, ldrd 3.
        {"multiple transfers", 3, 22},
        // movs 1, cmp 1, beq not taken 1, b.n to a straddling 32-bit target 1 + 2, bne.w to a
        // 16-bit target 1 + 1, b.n to an aligned 32-bit target 1 + 1, add.w 1.
        {"branches", 4, 11},
        // bl 1 + 1, bx lr 1 + 2 (indirect) to an aligned b.w.
        {"call and return", 5, 5},
        // movs 1, cmp 1, ite folded 0, movne skipped 1, moveq 1, cmp.w 1, it behind a 32-bit
        // instruction 1, moveq 1.
        {"if-then", 6, 7},
        // movs 1, movs 1, mul 1, mla 2, umull 1, udiv 100/7 (5 quotient bits) 1 + 2, udiv by 0
        // 2, udiv 7/100 2, movs 1, udiv 0xffffffff/1 (32 bits) 1 + 11.
        {"multiply and divide", 7, 26},
        // bl 1 + 1, push {r4, lr} 3, pop {r4, pc} 1 + 2 + 2 (indirect, to an aligned b.w).
        {"pop into the pc", 8, 10},
        // movs 1, tbb 2 + 2 (indirect, to a 16-bit target), movs 1.
        {"table branch", 9, 6},
        // vmov 1, vcvt 1, vadd 1, vmul 1, vdiv 14, vsqrt 14, vmla 3, vldr 2, vstr 2, vpush of 4
        // 5, vpop of 4 5.
        {"floating point", 10, 49},
        // str 1, entry 12, bx lr 1 (its refill is the return's), return 10, nop 1.
        {"interrupt", 11, 25},
        // str 1, entry reserving the extended frame 12, bx lr 1, tail-chain 6, bx lr 1, return
        // with nothing to unstack from the reserved part 10, nop 1.
        {"tail-chain, extended frame reserved lazily", 12, 32},
        // Lazy stacking off: str 1, entry storing the extended frame 12 + 17, bx lr 1,
        // tail-chain 6, bx lr 1, return unstacking it 10 + 17, nop 1.
        {"tail-chain, extended frame stored at entry", 13, 66},
        // str 1, entry 12, vmov 1 + the lazy save 17, bx lr 1, return unstacking the extended
        // frame 10 + 17, nop 1.
        {"lazy save in the handler", 14, 60},
        // The branches again with 2 wait states: three refills from flash, 2 more each.
        {"branches, 2 wait states", 4, 17, 2},
        // bl's and bx lr's refills, 2 more each.
        {"call and return, 2 wait states", 5, 9, 2},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(measure(c), c.cycles);
    }
}

TEST(CycleTimingTest, DivideTimeFollowsTheQuotientsLength) {
    struct DivideCase {
        std::uint32_t dividend, divisor;
        bool isSigned;
        unsigned cycles;
    };
    const DivideCase cases[] = {
        {0, 0, false, 2},
        {5, 0, false, 2},
        {3, 7, false, 2},
        {7, 7, false, 2},
        {100, 7, false, 3},
        {0xFFFFFFFF, 1, false, 12},
        {0x80000000, 1, false, 12},
        {0x00010000, 1, false, 7},
        {0xFFFFFF9C, 7, true, 3},
        {0x80000000, 1, true, 12},
        {0xFFFFFFFF, 0xFFFFFFFF, true, 2},
    };
    for (const DivideCase& c : cases) {
        EXPECT_EQ(divideCycles(c.dividend, c.divisor, c.isSigned), c.cycles)
            << c.dividend << " / " << c.divisor << (c.isSigned ? " signed" : "");
    }
}

}  // namespace
}  // namespace board::testing
