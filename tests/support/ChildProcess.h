// A program started by a test (the board, gdb, OpenOCD, QEMU, the monitor), with its standard
// output and standard error in one pipe and standard input from /dev/null. Every read and wait
// is bounded: a read that reaches its limit throws with what the child printed so far, a wait
// that reaches its limit kills the child, and a child still running when the object goes is
// killed by its own process id and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
  public:
    // Far above any normal run; it only ends a run that hangs, before the test's own timeout.
    static constexpr std::chrono::milliseconds kSafetyLimit{std::chrono::seconds(120)};

    // Starts argv[0] (a full path). When `passedDescriptor` is given, the child gets that open
    // file as its descriptor 3.
    explicit ChildProcess(std::vector<std::string> argv,
                          std::optional<int> passedDescriptor = std::nullopt);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its newline; nothing once the output has ended.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = kSafetyLimit);
    // The output up to and including the first line that contains `text`; nothing when the
    // output ends first.
    std::optional<std::string> readUntil(const std::string& text,
                                         std::chrono::milliseconds limit = kSafetyLimit);
    // Everything the child prints from now until its output ends.
    std::string readAll(std::chrono::milliseconds limit = kSafetyLimit);
    // Waits for the child to end, killing it when it has not ended within `limit`; its exit
    // status, or -1 when it did not exit normally (killed included).
    int wait(std::chrono::milliseconds limit = kSafetyLimit);
    // Sends `signal` to the child, by its own process id, if it has not been reaped yet.
    void signal(int signal);

  private:
    bool fill(std::chrono::steady_clock::time_point deadline);  // false at the output's end
    bool reap(int options);                                     // true once the child has ended

    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

}  // namespace test_support
