// Reads a value change dump as a waveform viewer would, and says what is wrong with it: the
// header (timescale, variables, end of definitions), time stamps that go back, values of
// identifiers never declared, values wider than their variable.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vcdtest {

struct Variable {
    std::string scope;  // the innermost scope
    std::string name;
    unsigned width = 0;
};

struct Change {
    std::uint64_t time = 0;
    std::string code;
    std::uint64_t value = 0;
};

struct VcdFile {
    std::string timescale;                      // as written, e.g. "1 ns"
    std::map<std::string, Variable> variables;  // by identifier code
    std::vector<Change> changes;                // in file order, $dumpvars included
    std::uint64_t lastTime = 0;                 // the last time stamp
    std::vector<std::string> problems;          // empty for a well-formed file

    // The identifier of the variable with this name; nothing if none.
    std::optional<std::string> codeOf(const std::string& name) const;
    // The times at which the named variable took `value`, in order (not its initial value at 0
    // unless it changed to it there).
    std::vector<std::uint64_t> timesOf(const std::string& name, std::uint64_t value) const;
};

VcdFile parseVcd(const std::string& text);

}  // namespace vcdtest
