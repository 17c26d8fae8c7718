// What `pulseboard run` shows after a run: the summary for a person, and the latest record as
// CSV for other tools.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Board.h"
#include "pulseboard/ImageSummary.h"
#include "pulseboard/RecordTracker.h"
#include "pulseboard/RunOptions.h"
#include "pulseboard/RunSession.h"

namespace pulseboard {

// An output file that could not be made; the message names the file and the cause. Exit 1.
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The latest record: its samples and the rates the buffer holds for them; empty for an image
// without the firmware's variables.
struct Record {
    std::vector<RecordedSample> samples;
    std::vector<float> rates;  // rates[k] is `i`[samples[k].index]
    bool complete = false;
};

Record latestRecord(const board::Board& board, const RecordTracker& tracker);

// Refuses --csv without --watch and --plot for an image without the firmware's record: there is
// nothing to write. Throws board::BoardError (exit status 2, as for an image that cannot be used).
void checkRecordOutputs(const RunOptions& options, const board::ProgramImage& image);

// With the firmware's variables: the period steps, the record, the PWM, the faults and the
// variables; without: what any image has (ImageSummary.h). Both: the watched values, the exit.
void printSummary(std::FILE* out, const board::Board& board, const RunOptions& options,
                  const RunOutcome& outcome, const RecordTracker& tracker, const Record& record,
                  const WatchedValues& watched = {});

// "index,time_s,rate", one row per sample. Throws OutputError.
void writeCsv(const std::string& path, const Record& record);

}  // namespace pulseboard
