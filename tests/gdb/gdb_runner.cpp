#include "gdb_runner.hpp"

#include <chrono>

#include "ChildProcess.h"

namespace debuglink::testing {
namespace {

// gdb's own limit, below the limit on reading its output, so a hung session ends in a gdb
// error.
constexpr const char* kSafetyLimitSeconds = "500";
constexpr std::chrono::seconds kOutputLimit{600};

}  // namespace

std::vector<std::string> gdbCommands(const std::vector<std::string>& commands) {
    std::vector<std::string> arguments;
    for (const std::string& command : commands) {
        arguments.push_back("-ex");
        arguments.push_back(command);
    }
    return arguments;
}

GdbRun runGdb(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {TIMEOUT_COMMAND_PATH, "--kill-after=10", kSafetyLimitSeconds,
                                     GDB_MULTIARCH_PATH,   "-batch",          "-nx"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    test_support::ChildProcess gdb(std::move(argv));
    GdbRun run;
    run.output = gdb.readAll(kOutputLimit);
    run.exitStatus = gdb.wait();
    return run;
}

}  // namespace debuglink::testing
