// `pulseboard run --json FILE`: the summary as one JSON object, for scripts and CI that should
// not read the text meant for a person.
#pragma once

#include <string>

#include "board/Board.h"
#include "pulseboard/ImageSummary.h"
#include "pulseboard/RecordTracker.h"
#include "pulseboard/RunReport.h"
#include "pulseboard/RunSession.h"

namespace pulseboard {

// The summary's JSON text (one object, no trailing newline).
// An image without the firmware's variables has every key, null where it lacks the variable.
std::string runJson(const board::Board& board, const RunOutcome& outcome,
                    const RecordTracker& tracker, const Record& record,
                    const WatchedValues& watched = {});

// Writes runJson() and a newline to `path`. Throws OutputError.
void writeJson(const std::string& path, const board::Board& board, const RunOutcome& outcome,
               const RecordTracker& tracker, const Record& record,
               const WatchedValues& watched = {});

}  // namespace pulseboard
