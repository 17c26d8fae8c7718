#include "pulseboard/RunSession.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "pulseboard/ImageSummary.h"
#include "pulseboard/SignalStop.h"

namespace pulseboard {
namespace {

using board::StopReason;

// Simulated time per slice: short enough for a lively progress line.
constexpr double kSliceSeconds = 0.05;
// Longer than any handler of the image runs.
constexpr double kHandlerFinishSeconds = 0.001;

}  // namespace

namespace {
// Whether the run stopped after a write of `o`: its own watchpoint, or a debugger's on the same
// bytes, which halted the core after the same write (in this run, if it ran at all: a halted
// core's run returns at once, and the last watch hit is an old one then).
bool wroteFillLevel(board::Board& board, StopReason reason, std::uint64_t instructionsBefore) {
    if (reason == StopReason::Watchpoint) return true;
    if (reason != StopReason::Halted || !board.debugHalted()) return false;
    if (board.instructions() == instructionsBefore) return false;
    const std::optional<board::WatchHit>& hit = board.lastWatchHit();
    const auto o = board.image().find("o");
    return hit && hit->write && o && hit->address >= o->address &&
           hit->address < o->address + o->size;
}
}  // namespace

// Only a handler's write is a period step; main writes `o` in its set-up.
StopReason runFollowing(board::Board& board, RecordTracker& tracker,
                        const std::function<StopReason()>& stretch) {
    for (;;) {
        const std::uint64_t before = board.instructions();
        const StopReason reason = stretch();
        if (!wroteFillLevel(board, reason, before)) return reason;
        if (board.exceptions().active()) {
            tracker.periodStep(board.lastWatchHit()->value, board.seconds());
        }
        if (reason != StopReason::Watchpoint) return reason;
    }
}

StopReason finishRunningHandler(board::Board& board, RecordTracker& tracker) {
    if (!board.exceptions().active()) return StopReason::TimeReached;
    const StopReason reason = runFollowing(board, tracker, [&] {
        return board.runUntil([&] { return !board.exceptions().active(); },
                              board.cyclesFor(kHandlerFinishSeconds));
    });
    return reason == StopReason::Predicate ? StopReason::TimeReached : reason;
}

void followRecord(board::Board& board) {
    const auto o = board.image().find("o");
    if (!o) throw board::BoardError("the image has no variable o to follow the record by");
    board.addWatchpoint(o->address, o->size, board::WatchKind::Write);
}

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

std::string stoppedText(const RunOutcome& outcome) {
    if (outcome.signal != 0) return std::string("signal ") + signalName(outcome.signal);
    return board::toString(outcome.reason);
}

RunOutcome runSession(board::Board& board, const RunOptions& options, RecordTracker& tracker,
                      Progress& progress, const std::atomic<int>* stop, WatchSampler* sampler) {
    const auto started = std::chrono::steady_clock::now();
    const bool firmware = hasFirmwareVariables(board.image());
    if (firmware) followRecord(board);
    // Samples are due at every multiple of the interval the run reaches, within a cycle.
    const auto sampleDue = [&] {
        if (sampler == nullptr) return;
        while (board.seconds() + 1.0 / board.clockHz() >= sampler->next &&
               sampler->next <= options.seconds) {
            sampler->samples.rows.push_back({board.seconds(), sampler->list.read(board)});
            sampler->next = static_cast<double>(sampler->samples.rows.size()) * sampler->every;
        }
    };
    RunOutcome outcome;
    sampleDue();
    // Seconds, not cycles: the clock changes during the set-up. A run ends within half a cycle
    // of its end time, so a cycle's slack ends the loop.
    const auto atEnd = [&] { return board.seconds() + 1.0 / board.clockHz() >= options.seconds; };
    const auto stopped = [&] {
        if (stop != nullptr) outcome.signal = stop->load();
        return outcome.signal != 0;
    };
    while (outcome.reason == StopReason::TimeReached && !atEnd() && !stopped()) {
        double sliceEnd = std::min(options.seconds, board.seconds() + kSliceSeconds);
        if (sampler != nullptr) sliceEnd = std::min(sliceEnd, sampler->next);
        outcome.reason = runFollowing(board, tracker, [&] {
            return board.runForSeconds(std::max(0.0, sliceEnd - board.seconds()));
        });
        sampleDue();
        progress.update(board);
    }
    if (outcome.reason == StopReason::TimeReached && firmware)
        outcome.reason = finishRunningHandler(board, tracker);
    progress.finish(board);
    outcome.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

}  // namespace pulseboard
