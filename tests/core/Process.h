// A program the core tests start (QEMU, the board, gdb), with its standard output and standard
// error in one pipe and standard input from /dev/null. Every wait is bounded: a read or a wait
// that reaches its limit throws, and a child still running when the object goes is killed by its
// own process id and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace core_test {

class Process {
  public:
    // Starts argv[0] (a full path). When `passedDescriptor` is given, the child gets that open
    // file as its descriptor 3.
    explicit Process(std::vector<std::string> argv, std::optional<int> passedDescriptor = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The next line of output without its newline, or nothing when the output ends first.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // Everything printed until the output ends.
    std::string readAll(std::chrono::milliseconds limit);
    // Waits for the child to end, killing it when it has not ended within `limit`; its exit
    // status, or -1 when it did not exit normally (killed included).
    int wait(std::chrono::milliseconds limit);

  private:
    bool fill(std::chrono::steady_clock::time_point deadline);  // false at the output's end
    bool reap(int options);                                     // true once the child has ended

    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

}  // namespace core_test
