// Shared pieces of the board benchmark: boards booted with the pulsetach image, wall-clock time.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "board/Board.h"

namespace boardbench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Median of the samples (sorted in place); the samples must not be empty.
inline double median(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The image on a fresh board, run through its set-up to the idle loop, then pulses at
// `pulseHz` on the pulse input (none for 0). Throws board::BoardError if the set-up fails.
std::unique_ptr<board::Board> bootedBoard(double pulseHz, board::BoardOptions options = {});

// The address of a function or variable of the image; throws board::BoardError if it has none.
std::uint32_t symbolAddress(const board::Board& board, const char* name);

// Throws board::BoardError unless the run ended for `expected`, naming the guest error if any.
void expectStop(const board::Board& board, board::StopReason reason, board::StopReason expected);

// What one handler costs on the board, measured by stepping through it.
struct HandlerCost {
    double instructions = 0;  // mean per run
    double cycles = 0;        // mean per run: its instructions and its exit (return or tail-chain)
    double entryCycles = 0;   // mean per run: 0 when tail-chained (the exit of the run before)
    unsigned runs = 0;

    double perRun() const { return entryCycles + cycles; }
};

// The handlers' costs, measured in bench/board/HandlerCost.cpp.
struct HandlerCosts {
    HandlerCost edge;            // port4_ISR_handler
    HandlerCost channel1;        // interrupto, channel-1 path
    HandlerCost periodSample;    // interrupto, period step that stores a sample
    HandlerCost periodNoSample;  // interrupto, period step while idle
    HandlerCost timer2;
    // Cycles from port4_ISR_handler's first instruction through its clear of the pulse flag.
    double edgeCyclesToClear = 0;
    // The longest stretch of other handlers' runs back to back (tail-chained), from the first
    // one's entry to the end of the last one's instructions: the pulse input waits that long.
    double longestStretch = 0;
};

HandlerCosts measureHandlerCosts();
void printHandlerCosts(const HandlerCosts& costs);

// Sweeps the pulse frequency for the highest one counted without loss and prints it beside the
// limit that the handlers' costs imply.
void measurePulseLimit(const HandlerCosts& costs);

// The cycles from reset to the start-up's and main's first watchdog writes, against the
// watchdog's interval out of reset.
void measureStartUp();

// The wall-clock time of a debugger's load of `bytes` into flash, written a word at a time.
void measureDebuggerLoad(std::size_t bytes, int runs);

// The engine's own cost of a store to RAM, with and without each kind of hook the board adds.
void measureEngineStores(int runs);

// The engine's own share of an interrupt: the engine calls of the board's entry and return, on a
// bare engine.
void measureEngineInterrupts(int runs);

// The wall time of an exception entry and return on the board, per interrupt.
void measureInterruptCost(int runs);

// A booted board run for `seconds` simulated with pulses at `pulseHz`; prints the instructions run.
void profileRun(double pulseHz, double seconds);

// Simulated seconds per wall-clock second for a full record at each pulse frequency.
void measureBoardSpeed(const std::vector<double>& pulseHz, int runs);

}  // namespace boardbench
