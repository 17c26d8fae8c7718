// The text forms of the stimulus options: numbers, frequency profiles ("0:0,3:20000"), intervals
// ("1.5:2"), host writes ("z=24000@0.5"). Each parser throws UsageError with a message that names
// the option and says what form was expected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/stimulus/Waveform.h"
#include "pulseboard/RunOptions.h"

namespace pulseboard {

// A finite decimal number; the whole text must be used.
double parseNumber(const std::string& option, const std::string& text);
// Seconds from 0 to kMaxSeconds.
double parseSeconds(const std::string& option, const std::string& text);
// A frequency from 0 to kMaxPulseHz.
double parseHz(const std::string& option, const std::string& text);
// A whole number from 0 to `max`.
std::uint64_t parseWhole(const std::string& option, const std::string& text, std::uint64_t max);
// "SECONDS:HZ,SECONDS:HZ,...", times increasing, both within the bounds above.
std::vector<board::FrequencyPoint> parseProfile(const std::string& option, const std::string& text);
// "FROM:TO" with 0 <= FROM < TO <= kMaxSeconds.
LowInterval parseInterval(const std::string& option, const std::string& text);
// "NAME=VALUE@SECONDS" for NAME z (32-bit), o (32-bit) or t (8-bit).
VariableWrite parseWrite(const std::string& option, const std::string& text);

}  // namespace pulseboard
