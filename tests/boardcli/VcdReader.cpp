/*
 * Parses the text of a value change dump into a VcdFile by taking words separated by white space
 * from one stream. The header comes first and fills the variables by code. The rest of the stream
 * is then read as time stamps and values, and each value is checked against those variables, so
 * the order of the two steps matters. What is wrong with the dump is added to problems and reading
 * goes on, so one parse can report several. Queries by name work afterwards on the accepted
 * changes.
 */
#include "VcdReader.h"

#include <sstream>

namespace vcdtest {
namespace {

// Digits only, so a sign, an empty word or a tail as in "12x" is turned down before std::stoul or
// std::stoull sees it; those would accept "-1" and "12x".
bool isWhole(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The words of a header section up to its $end.
std::vector<std::string> section(std::istringstream& in, VcdFile& file, const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    while (in >> word) {
        if (word == "$end") return words;
        words.push_back(word);
    }
    // The stream is used up by now, so the loop in readHeader ends as well and reports "no
    // $enddefinitions", unless that was the section left open.
    file.problems.push_back(name + " without $end");
    return words;
}

// Stops right after the $end of $enddefinitions, which leaves the stream at the first time stamp
// for readValues.
void readHeader(std::istringstream& in, VcdFile& file) {
    std::vector<std::string> scopes;
    std::string word;
    while (in >> word) {
        if (word == "$enddefinitions") {
            section(in, file, word);
            if (!scopes.empty()) file.problems.push_back("a scope left open");
            return;
        }
        // Any word here is taken as the start of a section. Without $enddefinitions, a "#0" from
        // the body therefore becomes an unknown section that runs on to the next $end.
        const std::vector<std::string> words = section(in, file, word);
        if (word == "$timescale") {
            for (const std::string& part : words) {
                file.timescale += (file.timescale.empty() ? "" : " ") + part;
            }
        } else if (word == "$scope") {
            if (words.size() != 2) file.problems.push_back("$scope needs a type and a name");
            // A malformed $scope is pushed too, with an empty name, so that its $upscope has
            // something to pop and is not reported as a second problem.
            scopes.push_back(words.size() == 2 ? words[1] : "");
        } else if (word == "$upscope") {
            if (scopes.empty()) file.problems.push_back("$upscope without $scope");
            if (!scopes.empty()) scopes.pop_back();
        } else if (word == "$var") {
            // The order of the tests matters: the count guards words[1], and isWhole guards
            // std::stoul. "$var wire 1 ! a $end" gives the four words wire, 1, ! and a.
            if (words.size() != 4 || !isWhole(words[1]) || std::stoul(words[1]) == 0) {
                file.problems.push_back("$var needs a type, a width, a code and a name");
                continue;
            }
            if (scopes.empty()) file.problems.push_back("$var " + words[3] + " outside a scope");
            if (file.variables.contains(words[2])) {
                file.problems.push_back("code " + words[2] + " declared twice");
            }
            // A code declared twice keeps the later declaration, and its values are checked
            // against that width.
            file.variables[words[2]] = {scopes.empty() ? "" : scopes.back(), words[3],
                                        static_cast<unsigned>(std::stoul(words[1]))};
        } else if (word != "$date" && word != "$version" && word != "$comment") {
            file.problems.push_back("unknown header section " + word);
        }
    }
    file.problems.push_back("no $enddefinitions");
}

// Records the value or adds one problem and drops it, so changes holds only values with a time, a
// declared code and a fitting width.
void addChange(VcdFile& file, std::optional<std::uint64_t> time, const std::string& code,
               const std::string& bits) {
    if (!time) {
        file.problems.push_back("a value before the first time stamp");
        return;
    }
    const auto variable = file.variables.find(code);
    if (variable == file.variables.end()) {
        file.problems.push_back("a value of undeclared code '" + code + "'");
        return;
    }
    // Fewer digits than the width are accepted, as in "b0" for a 2-bit variable. The states x and
    // z are not: only 0 and 1 pass.
    if (bits.empty() || bits.size() > variable->second.width ||
        bits.find_first_not_of("01") != std::string::npos) {
        file.problems.push_back("value '" + bits + "' does not fit " + variable->second.name);
        return;
    }
    file.changes.push_back({*time, code, std::stoull(bits, nullptr, 2)});
}

void readValues(std::istringstream& in, VcdFile& file) {
    std::optional<std::uint64_t> time;
    std::string word;
    while (in >> word) {
        // The values inside $dumpvars are read as ordinary changes, so only the two markers are
        // skipped.
        if (word == "$dumpvars" || word == "$end") continue;
        if (word[0] == '#') {
            const std::string digits = word.substr(1);
            if (!isWhole(digits)) {
                file.problems.push_back("bad time stamp " + word);
                continue;
            }
            const std::uint64_t next = std::stoull(digits);
            // An equal stamp counts as going back too, so a second "#5" is reported. The new time
            // is taken all the same: after "#5" and "#4", the next stamp is compared with 4.
            if (time && next <= *time) file.problems.push_back("time goes back at " + word);
            time = next;
            file.lastTime = next;
        } else if (word[0] == 'b') {
            // A vector has its code in the next word ("b11 !"), while a scalar has it in the same
            // word ("1!").
            std::string code;
            if (!(in >> code)) file.problems.push_back("a vector value without its code");
            addChange(file, time, code, word.substr(1));
        } else if (word[0] == '0' || word[0] == '1') {
            addChange(file, time, word.substr(1), word.substr(0, 1));
        } else {
            file.problems.push_back("unexpected '" + word + "'");
        }
    }
}

}  // namespace

// Searches in the order of the codes, so of two variables with one name in different scopes the
// one with the smaller code is found.
std::optional<std::string> VcdFile::codeOf(const std::string& name) const {
    for (const auto& [code, variable] : variables) {
        if (variable.name == name) return code;
    }
    return std::nullopt;
}

std::vector<std::uint64_t> VcdFile::timesOf(const std::string& name, std::uint64_t value) const {
    std::vector<std::uint64_t> times;
    const auto code = codeOf(name);
    if (!code) return times;
    // Empty until the variable's first value, which therefore never counts as an edge. Repeats do
    // not count either: the values 0, 3, 3 give one time for 3, that of the first 3.
    std::optional<std::uint64_t> previous;
    for (const Change& change : changes) {
        if (change.code != *code) continue;
        if (change.value == value && previous && *previous != value) times.push_back(change.time);
        previous = change.value;
    }
    return times;
}

VcdFile parseVcd(const std::string& text) {
    VcdFile file;
    std::istringstream in(text);
    readHeader(in, file);
    if (file.timescale.empty()) file.problems.push_back("no $timescale");
    if (file.variables.empty()) file.problems.push_back("no $var");
    // If the header never ended, the stream is already used up and this adds nothing.
    readValues(in, file);
    return file;
}

}  // namespace vcdtest
