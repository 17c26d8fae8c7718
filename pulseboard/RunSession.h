// One run of `pulseboard run`: puts the stimulus on the board, runs the image from reset to the
// end time in slices (so progress can be shown), and follows every period step.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "board/Board.h"
#include "pulseboard/Progress.h"
#include "pulseboard/RecordTracker.h"
#include "pulseboard/RunOptions.h"
#include "pulseboard/WatchList.h"

namespace pulseboard {

struct RunOutcome {
    board::StopReason reason = board::StopReason::TimeReached;  // TimeReached: ran to the end
    double wallSeconds = 0;
    int signal = 0;  // the signal (SIGINT, SIGTERM) that ended the run before its end; 0: none
};

// Why the run ended, for the summary and the JSON: the reason, or "signal SIGINT".
std::string stoppedText(const RunOutcome& outcome);

// Adds the options' pulses, record-start levels and host writes to a freshly reset board.
// Throws board::BoardError when the board refuses one (an unknown variable, say).
void applyStimulus(board::Board& board, const RunOptions& options);

// Runs one stretch, feeding every watchpoint stop on `o` (set by runSession, or by whoever runs
// the board) to the tracker, until the stretch ends for another reason.
board::StopReason runFollowing(board::Board& board, RecordTracker& tracker,
                               const std::function<board::StopReason()>& stretch);

// Lets a handler that is running at the end of a run finish, so its sample is in the buffer.
// TimeReached when it did (or none was running).
board::StopReason finishRunningHandler(board::Board& board, RecordTracker& tracker);

// Starts following the record: a watchpoint on `o`'s writes. Throws board::BoardError when the
// image has no `o`.
void followRecord(board::Board& board);

// The watched symbols sampled every `every` seconds of simulated time, from 0.
struct WatchSampler {
    const WatchList& list;
    double every;
    WatchSamples samples;
    double next = 0;
};

// Runs to options.seconds. With the firmware's variables it follows the record and lets a
// handler that is still running at the end finish, so the last sample is in the buffer. Stops
// early at a guest error, at the program's exit, or once `stop` (a signal's number) is set, at
// the end of a slice. With a sampler, each slice also ends at the next sample's time.
RunOutcome runSession(board::Board& board, const RunOptions& options, RecordTracker& tracker,
                      Progress& progress, const std::atomic<int>* stop = nullptr,
                      WatchSampler* sampler = nullptr);

}  // namespace pulseboard
