/*
 * Starts a program with posix_spawn, collects what it prints through one pipe, and reaps it.
 * fill() appends one chunk at a time to buffer_, from which readLine() and readAll() take their
 * text. status_ is set once, when wait() reaps the child; after that the process id is left alone,
 * since the system may give it to another process.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace debuglink::testing {
namespace {

constexpr int kSafetyLimitMs = 600000;

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The posix_spawn family returns its error number instead of setting errno, so fail() would report
// the wrong error here.
void checkSpawn(int result, const char* what) {
    if (result != 0) throw std::system_error(result, std::generic_category(), what);
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int ends[2];
    // Close-on-exec keeps the original pipe ends out of the child. The copies that adddup2 makes
    // of ends[1] do not carry the flag and stay open.
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe2 for a child's output");
    posix_spawn_file_actions_t actions;
    checkSpawn(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    checkSpawn(posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO), "adddup2");
    checkSpawn(posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO), "adddup2");
    checkSpawn(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
               "addopen");
    const int spawned =
        posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
    checkSpawn(posix_spawn_file_actions_destroy(&actions), "posix_spawn_file_actions_destroy");
    // While the parent holds a write end, read() cannot report the end of output. The spawn result
    // is checked only after this cleanup.
    if (::close(ends[1]) != 0) fail("close a child's output pipe");
    output_ = ends[0];
    checkSpawn(spawned, "posix_spawn");
}

ChildProcess::~ChildProcess() {
    if (!status_ && pid_ > 0) {
        (void)::kill(pid_, SIGKILL);  // a test that failed half-way leaves it running
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (output_ >= 0) (void)::close(output_);
}

bool ChildProcess::fill() {
    pollfd entry{output_, POLLIN, 0};
    int ready = 0;
    do {
        // The limit covers one silence, not the whole run, and starts afresh after a signal. A
        // closed write end also wakes poll, and read then returns 0.
        ready = ::poll(&entry, 1, kSafetyLimitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) fail("poll a child's output");
    if (ready == 0) throw std::runtime_error("a child printed nothing within the safety limit");
    std::array<char, 4096> chunk{};
    ssize_t n = 0;
    do {
        n = ::read(output_, chunk.data(), chunk.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) fail("read a child's output");
    buffer_.append(chunk.data(), static_cast<std::size_t>(n));
    return n > 0;
}

std::optional<std::string> ChildProcess::readLine() {
    std::size_t end = 0;
    while ((end = buffer_.find('\n')) == std::string::npos) {
        if (!fill()) {
            // The last line may lack a newline: "a\nb" gives "a", then "b", then nothing.
            if (buffer_.empty()) return std::nullopt;
            return std::exchange(buffer_, {});
        }
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

std::string ChildProcess::readAll() {
    while (fill()) {
    }
    return std::exchange(buffer_, {});
}

void ChildProcess::sendSignal(int signal) {
    if (pid_ > 0 && !status_ && ::kill(pid_, signal) != 0) {
        throw std::system_error(errno, std::generic_category(), "kill");
    }
}

// Reads no output, so a child that could fill the pipe needs readAll() first, or it blocks before
// it can exit.
int ChildProcess::wait() {
    if (!status_) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) fail("waitpid for a child");
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return *status_;
}

}  // namespace debuglink::testing
