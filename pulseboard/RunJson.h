// `pulseboard run --json FILE`: the summary as one JSON object, for scripts and CI that should
// not read the text meant for a person.
#pragma once

#include <string>

#include "board/Board.h"
#include "pulseboard/RecordTracker.h"
#include "pulseboard/RunReport.h"
#include "pulseboard/RunSession.h"

namespace pulseboard {

// The summary's JSON text (one object, no trailing newline).
std::string runJson(const board::Board& board, const RunOutcome& outcome,
                    const RecordTracker& tracker, const Record& record);

// Writes runJson() and a newline to `path`. Throws OutputError.
void writeJson(const std::string& path, const board::Board& board, const RunOutcome& outcome,
               const RecordTracker& tracker, const Record& record);

}  // namespace pulseboard
