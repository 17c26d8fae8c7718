#include "pulseboard/PacedRun.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "pulseboard/WallPace.h"

namespace pulseboard {
namespace {

using board::StopReason;
using Clock = std::chrono::steady_clock;

// The longest nap while the board is ahead of the clock: keeps a stop request prompt.
constexpr double kMaxNapSeconds = 0.005;
// How often a halted core looks for the debugger's resume.
constexpr double kHaltedNapSeconds = 0.001;

}  // namespace

RunOutcome runPaced(board::Board& board, BoardGate& gate, const PacedRunLimits& limits,
                    RecordTracker& tracker, const std::atomic<bool>& stop) {
    const auto started = Clock::now();
    const double end = limits.endSeconds.value_or(std::numeric_limits<double>::infinity());
    WallPace pace(board.seconds());
    RunOutcome outcome;
    // A run ends within half a cycle of its end time, so a cycle's slack ends the loop.
    const auto cycle = [&] { return 1.0 / board.clockHz(); };
    while (!stop.load() && board.seconds() + cycle() < end) {
        if (gate.asRunner([&] { return board.debugHalted(); })) {
            // Halted by a debugger: simulated time stands still, and the pace starts afresh
            // when the core runs again instead of racing to make up the halt.
            std::this_thread::sleep_for(std::chrono::duration<double>(kHaltedNapSeconds));
            pace = WallPace(board.seconds());
            continue;
        }
        const double now = board.seconds();
        const double due =
            limits.paced ? pace.target(now) : std::numeric_limits<double>::infinity();
        if (due - now < cycle()) {
            std::this_thread::sleep_for(std::chrono::duration<double>(
                std::clamp(now - due + cycle(), 1e-4, kMaxNapSeconds)));
            continue;
        }
        const double sliceEnd = std::min({now + kPacedSliceSeconds, due, end});
        outcome.reason = gate.asRunner([&] {
            return runFollowing(board, tracker, [&] {
                return board.runForSeconds(std::max(0.0, sliceEnd - board.seconds()));
            });
        });
        // Halted: a debugger's breakpoint or watchpoint, which the next turn waits out.
        if (outcome.reason != StopReason::TimeReached && outcome.reason != StopReason::Halted)
            break;
        outcome.reason = StopReason::TimeReached;
    }
    if (outcome.reason == StopReason::TimeReached) {
        outcome.reason = gate.asRunner([&] { return finishRunningHandler(board, tracker); });
    }
    outcome.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    return outcome;
}

}  // namespace pulseboard
