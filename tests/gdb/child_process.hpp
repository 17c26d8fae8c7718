// A program started by a test, with its standard output and standard error in one pipe. Every
// wait has a wall-clock safety limit far above any normal run; a child still running when the
// object goes is killed (by its own process id) and reaped.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace debuglink::testing {

class ChildProcess {
  public:
    // Starts argv[0] (a full path) with the given arguments and standard input from /dev/null.
    explicit ChildProcess(std::vector<std::string> argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its newline; nothing once the output has ended.
    std::optional<std::string> readLine();
    // Everything the child prints from now until its output ends.
    std::string readAll();
    // Waits for the child to end; its exit status, or -1 when it did not exit normally.
    int wait();
    // Sends the child a signal, by its own process id.
    void sendSignal(int signal);

  private:
    bool fill();  // reads more output into buffer_; false at its end

    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

}  // namespace debuglink::testing
