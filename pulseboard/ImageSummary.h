// The parts of `pulseboard run`'s summary that every image has, pulsetach's or any other: the
// stack and the rule that found it, each reset the device made itself, each fault, the watched
// symbols and the program's exit through semihosting; as text lines and as JSON values.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "board/Board.h"

namespace pulseboard {

// Whether the image has the firmware's host variables (the record, the rate, the PWM value):
// then the summary follows the record and shows them; otherwise it shows only what any image has.
bool hasFirmwareVariables(const board::ProgramImage& image);

// The watched symbols' names and their values at the end of the run.
struct WatchedValues {
    std::vector<std::string> names;
    std::vector<std::string> values;
};

// Any image's lines: "stack", "reset" (each, or "none"), "fault" (each, or "none"), "watch"
// (each), "exit" (when the program exited).
void printImageFacts(std::FILE* out, const board::Board& board, const WatchedValues& watched);

// A "reset" line for each reset the device made itself; with `sayNone` "reset none" for none.
void printResets(std::FILE* out, const board::Board& board, bool sayNone);
// A "fault" line for each fault a handler took, the last with whether its handler still runs;
// "fault none" for none.
void printFaults(std::FILE* out, const board::Board& board);
// A "watch" line for each watched symbol, an "exit" line when the program exited.
void printWatchAndExit(std::FILE* out, const board::Board& board, const WatchedValues& watched);

using OrderedJson = nlohmann::ordered_json;
OrderedJson stackJson(const board::Board& board);
OrderedJson resetsJson(const board::Board& board);
OrderedJson faultsJson(const board::Board& board);
OrderedJson watchJson(const WatchedValues& watched);

}  // namespace pulseboard
