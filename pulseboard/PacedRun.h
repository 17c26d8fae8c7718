// Runs the board the way a device runs while a debugger watches it: in simulated time paced to
// wall-clock time (one simulated second per second), in short slices between which the
// debugger's accesses are let in (BoardGate.h). A board that falls behind the clock (a loaded
// machine, a suspended process) runs on at the clock's rate from where it is rather than racing
// to catch up, so a host that polls it sees rates change at their real pace either way.
#pragma once

#include <atomic>
#include <optional>

#include "board/Board.h"
#include "pulseboard/BoardGate.h"
#include "pulseboard/RecordTracker.h"
#include "pulseboard/RunSession.h"

namespace pulseboard {

struct PacedRunLimits {
    bool paced = true;                 // false: as fast as the board goes
    std::optional<double> endSeconds;  // simulated seconds from reset; none: until stopped
};

// Simulated time per slice: the longest a debugger's access waits for the run.
inline constexpr double kPacedSliceSeconds = 0.001;

// Runs until `stop` is set or the end time is reached (either way a handler still running then
// is let finish, so its sample is in the buffer), or the board stops by itself (a guest error).
// Period steps go to `tracker`, which needs followRecord(board) first. The outcome's reason is
// TimeReached for the first two.
RunOutcome runPaced(board::Board& board, BoardGate& gate, const PacedRunLimits& limits,
                    RecordTracker& tracker, const std::atomic<bool>& stop);

}  // namespace pulseboard
