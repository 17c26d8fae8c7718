#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qbtest {

// One program start: the file to run (no search path), the argument vector exactly as the
// program receives it (it may be empty), its complete environment ("NAME=value" entries) and
// its working directory (empty: the caller's).
struct ProcessRequest {
    std::filesystem::path executable;
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::filesystem::path workingDirectory;
    // The program's standard output (error) is a pipe whose reading end is closed before the
    // program starts, so every write to it fails and raises SIGPIPE; nothing is collected.
    bool outputUnread = false;
    bool errorUnread = false;
    // Non-empty: a PrivateRoot's folder, which the program gets as its root directory;
    // executable and workingDirectory are then paths inside it.
    std::filesystem::path rootDirectory;
    // Wait for the processes that the program leaves behind (a launcher's forked child) and
    // collect their statuses. Off: leave them running; reapOrphans() collects them later.
    bool waitForOrphans = true;
};

// An exit status as a number: the exit code, or minus the signal that ended the process.
struct ProcessResult {
    int status = 0;
    std::string out;  // everything written to standard output, by the program and its children
    std::string err;  // likewise for standard error
    std::vector<int> orphanStatuses;
};

// Starts the program with standard input from the null device and both output streams on pipes,
// reads the pipes until every writer has closed them, then waits for the program. Throws
// std::system_error when a system call fails.
ProcessResult runProcess(const ProcessRequest& request);

// Waits for every process that was left to this one and returns their statuses in the order
// they ended.
std::vector<int> reapOrphans();

// Whether a process that was left to this one (see reapOrphans) is still running; one that has
// ended is reaped by the call.
bool orphanStillRunning(int processId);

// This process's environment without the named variables, for building a ProcessRequest.
std::vector<std::string> environmentWithout(const std::vector<std::string>& names);

}  // namespace qbtest
