// Progress of a long run for a person watching: simulated time, the record state and, once the
// run has taken a few seconds, an estimate of the wall-clock time left. On a terminal one line is
// redrawn in place a few times a second; otherwise (a pipe, a log file) a plain line is written
// at every simulated second, so logs stay readable, and the last state once more at the end
// unless that line already showed it.
#pragma once

#include <chrono>
#include <cstdio>

#include "board/Board.h"

namespace pulseboard {

class Progress {
  public:
    // Writes to `stream`; in place when it is a terminal. `firmware`: the image has the
    // firmware's variables, and the line shows the record's state too.
    Progress(std::FILE* stream, double endSeconds, bool firmware = true);

    // The board has reached its present time; shows it if it is time to.
    void update(const board::Board& board);
    // The last state, and the end of the in-place line.
    void finish(const board::Board& board);

  private:
    void show(const board::Board& board);

    std::FILE* stream_;
    double endSeconds_;
    bool inPlace_;
    bool firmware_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastShown_{};
    long lastWholeSecond_ = -1;
    double lastShownSeconds_ = -1;
};

}  // namespace pulseboard
