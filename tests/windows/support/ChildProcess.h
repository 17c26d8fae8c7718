#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// Runs a program to its end, the way a user's shell would start the launcher with redirected
// output, and hands back what it wrote and its exit status.
namespace ChildProcess {

struct Result {
    unsigned long exitCode = 0;
    std::string out;  // standard output, bytes as written (text mode: CR-LF line ends)
    std::string err;  // standard error, likewise
};

// Environment changes for the child: a value sets the variable, std::nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Starts `commandLine` (program and arguments exactly as the child's command line) in `workingDir`
// with this process's environment plus `environment`, standard output and error sent to files in
// `scratchDir`, waits for the child to end and returns its output. Throws std::runtime_error when
// the child cannot be started or does not end within a minute.
Result run(const std::string& commandLine, const std::filesystem::path& workingDir,
           const EnvironmentChanges& environment, const std::filesystem::path& scratchDir);

}  // namespace ChildProcess
