/*
 * Spawns a child and gathers its output through a pipe. fill is the one place that reads the pipe;
 * it appends to buffer_, from which readLine and readAll take, so text left over after one line
 * serves the next call. reap sets status_, which wait and the destructor check so that a process
 * already reaped is not signalled again. The end of the output and the end of the child are
 * separate events: reading to the end leaves status_ unset until wait.
 */
#include "Process.h"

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
#include <thread>
#include <utility>

extern char** environ;

namespace core_test {
namespace {

constexpr int kPassedDescriptorNumber = 3;

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The posix_spawn functions return the error number instead of setting errno, so fail would report
// the wrong error.
void checkSpawn(int result, const char* what) {
    if (result != 0) throw std::system_error(result, std::generic_category(), what);
}

// Rounds down, so 1.7 ms left gives 1. A deadline already past gives 0, which makes poll check
// without blocking; a negative number would make it wait forever.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Process::Process(std::vector<std::string> argv, std::optional<int> passedDescriptor) {
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe2 for a child's output");
    // A copy of the passed descriptor above 3: dup2 of a descriptor onto itself would keep its
    // FD_CLOEXEC, and the standard descriptors' dup2 calls must not overwrite it.
    int passedCopy = -1;
    if (passedDescriptor) {
        passedCopy = ::fcntl(*passedDescriptor, F_DUPFD_CLOEXEC, kPassedDescriptorNumber + 1);
        if (passedCopy < 0) fail("fcntl F_DUPFD_CLOEXEC of the passed descriptor");
    }
    posix_spawn_file_actions_t actions;
    checkSpawn(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    checkSpawn(posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO), "adddup2");
    checkSpawn(posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO), "adddup2");
    checkSpawn(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
               "addopen");
    if (passedDescriptor) {
        // dup2 leaves the copy without FD_CLOEXEC, so the child keeps it.
        checkSpawn(posix_spawn_file_actions_adddup2(&actions, passedCopy, kPassedDescriptorNumber),
                   "adddup2 of the passed descriptor");
    }
    const int spawned =
        posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
    checkSpawn(posix_spawn_file_actions_destroy(&actions), "posix_spawn_file_actions_destroy");
    // The parent must give up its write end, or read would never report the end of the output
    // after the child has gone.
    if (::close(ends[1]) != 0) fail("close a child's output pipe");
    if (passedCopy >= 0 && ::close(passedCopy) != 0) fail("close the passed descriptor's copy");
    output_ = ends[0];
    checkSpawn(spawned, "posix_spawn");
}

Process::~Process() {
    // Once reaped, the pid may belong to another process, so it is signalled only while status_ is
    // unset.
    if (!status_ && pid_ > 0) {
        (void)::kill(pid_, SIGKILL);  // a test that failed half-way leaves it running
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (output_ >= 0) (void)::close(output_);
}

bool Process::fill(std::chrono::steady_clock::time_point deadline) {
    pollfd entry{output_, POLLIN, 0};
    int ready = 0;
    do {
        // The time left is worked out again after each interruption, so signals cannot stretch the
        // limit. poll also wakes when the write end closes; read then returns 0 and fill returns
        // false.
        ready = ::poll(&entry, 1, millisecondsUntil(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) fail("poll a child's output");
    if (ready == 0) throw std::runtime_error("a child printed nothing more within its limit");
    std::array<char, 4096> chunk{};
    ssize_t n = 0;
    do {
        n = ::read(output_, chunk.data(), chunk.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) fail("read a child's output");
    buffer_.append(chunk.data(), static_cast<std::size_t>(n));
    return n > 0;
}

// One deadline covers the whole call. When "ab\ncd" is the whole output, successive calls give
// "ab", then the unfinished "cd", then nothing.
std::optional<std::string> Process::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t end = 0;
    while ((end = buffer_.find('\n')) == std::string::npos) {
        if (!fill(deadline)) {
            if (buffer_.empty()) return std::nullopt;
            return std::exchange(buffer_, {});
        }
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

std::string Process::readAll(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fill(deadline)) {
    }
    return std::exchange(buffer_, {});
}

bool Process::reap(int options) {
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid_, &status, options);
    } while (done < 0 && errno == EINTR);
    if (done < 0) fail("waitpid for a child");
    // With WNOHANG, 0 means the child is still running.
    if (done == 0) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int Process::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    constexpr auto kPollEvery = std::chrono::milliseconds(10);
    while (!status_ && !reap(WNOHANG)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) fail("kill a child");
            // Blocks until the child is gone and so sets status_: -1 for the kill, or the real
            // exit status when the child ended just before the signal.
            reap(0);
            break;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    return *status_;
}

}  // namespace core_test
