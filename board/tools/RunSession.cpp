#include "board/tools/RunSession.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace pulseboard {
namespace {

using board::StopReason;

// Simulated time per slice: short enough for a lively progress line.
constexpr double kSliceSeconds = 0.05;
// Longer than any handler of the image runs.
constexpr double kHandlerFinishSeconds = 0.001;

// Runs one stretch, feeding every watchpoint stop on `o` to the tracker, until the stretch ends
// for another reason.
StopReason runFollowing(board::Board& board, RecordTracker& tracker,
                        const std::function<StopReason()>& stretch) {
    for (;;) {
        const StopReason reason = stretch();
        if (reason != StopReason::Watchpoint) return reason;
        tracker.periodStep(board.lastWatchHit()->value, board.seconds());
    }
}

// A run may overshoot its end by an exception entry's cost.
board::Cycles cyclesUntil(const board::Board& board, board::Cycles at) {
    return at > board.cycles() ? at - board.cycles() : 0;
}

}  // namespace

void applyStimulus(board::Board& board, const RunOptions& options) {
    if (options.pulses) board.addPulseSource(*options.pulses);
    if (!options.recordStartLow.empty()) {
        std::vector<board::Transition> levels;
        for (const LowInterval& interval : options.recordStartLow) {
            levels.push_back({interval.from, board::Drive::Low});
            levels.push_back({interval.to, board::Drive::Released});
        }
        board.addPinLevels(std::move(levels));
    }
    for (const VariableWrite& write : options.writes) {
        if (write.name == "t") {
            board.scheduleWrite<std::uint8_t>(write.name, static_cast<std::uint8_t>(write.value),
                                              write.seconds);
        } else {
            board.scheduleWrite<std::uint32_t>(write.name, write.value, write.seconds);
        }
    }
}

RunOutcome runSession(board::Board& board, const RunOptions& options, RecordTracker& tracker,
                      Progress& progress) {
    const auto started = std::chrono::steady_clock::now();
    RunOutcome outcome;
    // The set-up writes `o` too; only the period steps' writes count.
    outcome.reason = board.runUntilIdle();
    if (outcome.reason == StopReason::Idle) {
        const auto o = board.image().find("o");
        if (!o) throw board::BoardError("the image has no variable o to follow the record by");
        board.addWatchpoint(o->address, o->size, board::WatchKind::Write);
        outcome.reason = StopReason::TimeReached;
    }
    // In cycles, which a run reaches exactly (seconds would round). The clock is set by now.
    const board::Cycles end =
        board.cycles() + board.cyclesFor(std::max(0.0, options.seconds - board.seconds()));
    const board::Cycles slice = board.cyclesFor(kSliceSeconds);
    while (outcome.reason == StopReason::TimeReached && board.cycles() < end) {
        const board::Cycles sliceEnd = std::min(end, board.cycles() + slice);
        outcome.reason = runFollowing(board, tracker,
                                      [&] { return board.runFor(cyclesUntil(board, sliceEnd)); });
        progress.update(board);
    }
    if (outcome.reason == StopReason::TimeReached && board.exceptions().active()) {
        outcome.reason = runFollowing(board, tracker, [&] {
            return board.runUntil([&] { return !board.exceptions().active(); },
                                  board.cyclesFor(kHandlerFinishSeconds));
        });
        if (outcome.reason == StopReason::Predicate) outcome.reason = StopReason::TimeReached;
    }
    progress.finish(board);
    outcome.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

}  // namespace pulseboard
