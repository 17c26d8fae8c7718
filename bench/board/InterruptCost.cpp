// The board's own cost of an interrupt: the benchmark's interrupt loop (SysTick every 1000
// cycles, a one-instruction handler, a branch-to-self between them that the board jumps through)
// runs for a fixed number of interrupts; its wall time per interrupt is what an exception entry
// and return cost the board.
#include <cstdio>

#include "BenchSupport.h"

namespace boardbench {
namespace {

constexpr board::Cycles kPeriodCycles = 1000;  // the program's SysTick period
constexpr std::uint64_t kInterrupts = 200'000;

struct InterruptRun {
    double wallSeconds = 0;
    std::uint64_t returns = 0, instructions = 0;
};

InterruptRun interruptRun() {
    board::Board board(BENCH_INTERRUPT_LOOP_ELF);
    // Through the set-up, to the first interrupts.
    expectStop(board, board.runFor(10 * kPeriodCycles), board::StopReason::TimeReached);
    const std::uint64_t returns = board.exceptions().returns();
    const std::uint64_t instructions = board.instructions();
    const Clock::time_point start = Clock::now();
    expectStop(board, board.runFor(kInterrupts * kPeriodCycles), board::StopReason::TimeReached);
    InterruptRun run{secondsSince(start), board.exceptions().returns() - returns,
                     board.instructions() - instructions};
    if (run.returns < kInterrupts - 1) {
        throw board::BoardError("the interrupt loop returned from only " +
                                std::to_string(run.returns) + " interrupts");
    }
    return run;
}

}  // namespace

void measureInterruptCost(int runs) {
    std::vector<double> perInterrupt;
    InterruptRun run;
    for (int k = 0; k < runs; ++k) {
        run = interruptRun();
        perInterrupt.push_back(run.wallSeconds / static_cast<double>(run.returns) * 1e9);
    }
    const double fastest = *std::min_element(perInterrupt.begin(), perInterrupt.end());
    std::printf(
        "=== interrupt cost on the board: SysTick every %llu cycles, a one-instruction handler,\n"
        "    the wait between them jumped through; %llu interrupts (%llu instructions), %d runs\n",
        static_cast<unsigned long long>(kPeriodCycles),
        static_cast<unsigned long long>(run.returns),
        static_cast<unsigned long long>(run.instructions), runs);
    std::printf("  entry, handler and return: %.0f ns per interrupt (min), %.0f ns (median)\n\n",
                fastest, median(perInterrupt));
}

}  // namespace boardbench
