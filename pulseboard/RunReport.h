// What `pulseboard run` shows after a run: the summary for a person, and the latest record as
// CSV for other tools.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Board.h"
#include "pulseboard/RecordTracker.h"
#include "pulseboard/RunOptions.h"
#include "pulseboard/RunSession.h"

namespace pulseboard {

// An output file that could not be made; the message names the file and the cause. Exit 1.
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The latest record: its samples and the rates the buffer holds for them.
struct Record {
    std::vector<RecordedSample> samples;
    std::vector<float> rates;  // rates[k] is `i`[samples[k].index]
    bool complete = false;
};

Record latestRecord(const board::Board& board, const RecordTracker& tracker);

void printSummary(std::FILE* out, const board::Board& board, const RunOptions& options,
                  const RunOutcome& outcome, const RecordTracker& tracker, const Record& record);

// "index,time_s,rate", one row per sample. Throws OutputError.
void writeCsv(const std::string& path, const Record& record);

}  // namespace pulseboard
