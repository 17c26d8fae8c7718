// Runs the real gdb-multiarch in batch mode as a child process and collects what it prints.
// A wall-clock limit far above any normal run ends a client that hangs.
#pragma once

#include <string>
#include <vector>

namespace debuglink::testing {

struct GdbRun {
    int exitStatus = -1;  // the child's exit status; -1 when it did not exit normally
    std::string output;   // standard output and standard error, interleaved
};

// Runs `gdb-multiarch -batch -nx` followed by `arguments` (for example "-ex", "info registers").
GdbRun runGdb(const std::vector<std::string>& arguments);

// "-ex" pairs for each command in order.
std::vector<std::string> gdbCommands(const std::vector<std::string>& commands);

}  // namespace debuglink::testing
