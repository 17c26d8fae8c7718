#include "pulseboard/StimulusText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace pulseboard {
namespace {

[[noreturn]] void refuse(const std::string& option, const std::string& text,
                         const std::string& expected) {
    throw UsageError("--" + option + " '" + text + "': " + expected);
}

std::string plain(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

const std::string kSecondsRange = "times must lie from 0 to " + plain(kMaxSeconds) + " s";
const std::string kHzRange = "frequencies must lie from 0 to " + plain(kMaxPulseHz) + " Hz";

// A finite decimal number that is the whole text. strtod alone would also take leading blanks,
// hexadecimal ("0x10") and "inf"; none of their letters or blanks is a decimal's.
std::optional<double> number(const std::string& text) {
    if (text.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (text.empty() || end != begin + text.size() || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A whole number from 0 to `max` that is the whole text (no sign, no space).
std::optional<std::uint64_t> whole(const std::string& text, std::uint64_t max) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, 10);
    if (text.empty() || text.front() < '0' || text.front() > '9' || end != begin + text.size() ||
        errno == ERANGE || value > max) {
        return std::nullopt;
    }
    return value;
}

bool validSeconds(double seconds) {
    return seconds >= 0 && seconds <= kMaxSeconds;
}

bool validHz(double hz) {
    return hz >= 0 && hz <= kMaxPulseHz;
}

// Splits at the first `separator`; false if there is none.
bool splitAt(const std::string& text, char separator, std::string& before, std::string& after) {
    const std::size_t at = text.find(separator);
    if (at == std::string::npos) return false;
    before = text.substr(0, at);
    after = text.substr(at + 1);
    return true;
}

}  // namespace

double parseNumber(const std::string& option, const std::string& text) {
    const std::optional<double> value = number(text);
    if (!value) refuse(option, text, "expected a number such as 12 or 0.5");
    return *value;
}

double parseSeconds(const std::string& option, const std::string& text) {
    const double seconds = parseNumber(option, text);
    if (!validSeconds(seconds)) refuse(option, text, kSecondsRange);
    return seconds;
}

double parseHz(const std::string& option, const std::string& text) {
    const double hz = parseNumber(option, text);
    if (!validHz(hz)) refuse(option, text, kHzRange);
    return hz;
}

std::uint64_t parseWhole(const std::string& option, const std::string& text, std::uint64_t max) {
    const std::optional<std::uint64_t> value = whole(text, max);
    if (!value) refuse(option, text, "expected a whole number from 0 to " + std::to_string(max));
    return *value;
}

std::vector<board::FrequencyPoint> parseProfile(const std::string& option,
                                                const std::string& text) {
    const std::string form = "expected SECONDS:HZ,SECONDS:HZ,... such as 0:0,3:20000,9:20000,12:0";
    std::vector<board::FrequencyPoint> points;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string seconds, hz;
        if (!splitAt(text.substr(start, comma - start), ':', seconds, hz)) {
            refuse(option, text, form);
        }
        const std::optional<double> at = number(seconds), frequency = number(hz);
        if (!at || !frequency) refuse(option, text, form);
        if (!validSeconds(*at)) refuse(option, text, kSecondsRange);
        if (!validHz(*frequency)) refuse(option, text, kHzRange);
        if (!points.empty() && *at <= points.back().seconds) {
            refuse(option, text, "the times must increase from point to point");
        }
        points.push_back({*at, *frequency});
        start = comma + 1;
    }
    return points;
}

LowInterval parseInterval(const std::string& option, const std::string& text) {
    std::string from, to;
    const std::optional<double> begin = splitAt(text, ':', from, to) ? number(from) : std::nullopt;
    const std::optional<double> end = begin ? number(to) : std::nullopt;
    if (!end) refuse(option, text, "expected FROM:TO in seconds, such as 1.5:2");
    if (!validSeconds(*begin) || !validSeconds(*end)) refuse(option, text, kSecondsRange);
    if (*end <= *begin) refuse(option, text, "expected FROM < TO");
    return {*begin, *end};
}

VariableWrite parseWrite(const std::string& option, const std::string& text) {
    const std::string form = "expected NAME=VALUE@SECONDS with NAME z, t or o, such as z=24000@1.5";
    std::string name, rest, value, seconds;
    if (!splitAt(text, '=', name, rest) || !splitAt(rest, '@', value, seconds)) {
        refuse(option, text, form);
    }
    if (name != "z" && name != "t" && name != "o") refuse(option, text, form);
    const std::uint64_t max = name == "t" ? 0xFF : 0xFFFF'FFFF;
    const std::optional<std::uint64_t> written = whole(value, max);
    if (!written) {
        refuse(option, text, name + " takes a whole number from 0 to " + std::to_string(max));
    }
    const std::optional<double> at = number(seconds);
    if (!at) refuse(option, text, "expected a time in seconds after the @");
    if (!validSeconds(*at)) refuse(option, text, kSecondsRange);
    return {name, static_cast<std::uint32_t>(*written), *at};
}

}  // namespace pulseboard
