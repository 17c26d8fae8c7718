/*
 * Spawns a program and gathers its output through a pipe into buffer_, from which the read methods
 * cut lines or the whole text. They all get their data from fill, which waits for the pipe until a
 * deadline. The end of the output (output_ is -1) and the end of the process (status_ is set) are
 * separate states, and reaching one does not set the other. Waiting does not empty the pipe, so a
 * caller expecting much output should read it to the end first.
 */
#include "ChildProcess.h"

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

namespace test_support {
namespace {

constexpr int kPassedDescriptorNumber = 3;

// Takes the error number as an argument because the posix_spawn functions return theirs instead of
// setting errno.
[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

void checkSpawn(int result, const char* what) {
    if (result != 0) fail(result, what);
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as no limit: a deadline 5 ms in the past
    // gives 0, not -5.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::optional<int> passedDescriptor) {
    std::vector<char*> pointers;
    // The pointers refer into argv's strings, so argv must stay unchanged until the spawn. It must
    // hold at least the program's path.
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int ends[2];
    // Close-on-exec keeps both ends out of other children; one that held the write end would keep
    // this output from ever ending. The dup2 copies made below do not carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) fail(errno, "pipe2 for a child's output");
    // A copy of the passed descriptor above 3: dup2 of a descriptor onto itself would keep its
    // FD_CLOEXEC, and the standard descriptors' dup2 calls must not overwrite it.
    int passedCopy = -1;
    if (passedDescriptor) {
        passedCopy = ::fcntl(*passedDescriptor, F_DUPFD_CLOEXEC, kPassedDescriptorNumber + 1);
        if (passedCopy < 0) fail(errno, "fcntl F_DUPFD_CLOEXEC of the passed descriptor");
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
    // Once the child has its copies, the parent closes its own write end, or read would never
    // report the end of the output.
    const int spawned =
        ::posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
    (void)posix_spawn_file_actions_destroy(&actions);
    (void)::close(ends[1]);
    if (passedCopy >= 0) (void)::close(passedCopy);
    // The destructor does not run when a constructor throws, so the read end is closed here.
    if (spawned != 0) {
        (void)::close(ends[0]);
        pid_ = -1;
        fail(spawned, "posix_spawn " + argv[0]);
    }
    output_ = ends[0];
}

ChildProcess::~ChildProcess() {
    // Until it is reaped, even a dead child keeps its process id, so the kill cannot hit an
    // unrelated process.
    if (!status_ && pid_ > 0) {
        (void)::kill(pid_, SIGKILL);  // a test that failed half-way leaves it running
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (output_ >= 0) (void)::close(output_);
}

// Appends at most one chunk to buffer_. Once the output has ended, every further call returns
// false; a passed deadline throws instead.
bool ChildProcess::fill(std::chrono::steady_clock::time_point deadline) {
    if (output_ < 0) return false;
    pollfd entry{output_, POLLIN, 0};
    int ready = 0;
    do {
        // With the deadline already past, this still polls once with timeout 0, so output that is
        // waiting is taken before the limit counts.
        ready = ::poll(&entry, 1, millisecondsUntil(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) fail(errno, "poll a child's output");
    if (ready == 0) throw std::runtime_error("a child printed nothing more within its limit");
    std::array<char, 4096> chunk{};
    ssize_t n = 0;
    do {
        n = ::read(output_, chunk.data(), chunk.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) fail(errno, "read a child's output");
    // Zero bytes means that no process holds the write end any more. The -1 stops later reads and
    // a second close in the destructor.
    if (n == 0) {
        (void)::close(output_);
        output_ = -1;
        return false;
    }
    buffer_.append(chunk.data(), static_cast<std::size_t>(n));
    return true;
}

// With "a\nb" buffered, the first call gives "a". If the output then ends, the next gives the
// unfinished "b", and the one after gives nothing. On a timeout a partial line stays in buffer_.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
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

std::optional<std::string> ChildProcess::readUntil(const std::string& text,
                                                   std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string seen;
    try {
        // Each line gets only the time left, so the limit covers the whole search. If the output
        // ends without a match, the lines read are gone.
        while (std::optional<std::string> line =
                   readLine(std::chrono::milliseconds(millisecondsUntil(deadline)))) {
            seen += *line + '\n';
            if (line->find(text) != std::string::npos) return seen;
        }
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(error.what() + (", waiting for '" + text + "' after:\n") + seen +
                                 buffer_);
    }
    return std::nullopt;
}

std::string ChildProcess::readAll(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    try {
        while (fill(deadline)) {
        }
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string(error.what()) + ", waiting for its end after:\n" +
                                 buffer_);
    }
    // Includes what earlier calls left in the buffer. A timeout throws before this, so the text
    // stays readable.
    return std::exchange(buffer_, {});
}

// With WNOHANG this returns false while the child runs; with 0 it blocks. It must not run again
// once status_ is set, because waitpid would find no such child and fail.
bool ChildProcess::reap(int options) {
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid_, &status, options);
    } while (done < 0 && errno == EINTR);
    if (done < 0) fail(errno, "waitpid for a child");
    if (done == 0) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    constexpr auto kPollEvery = std::chrono::milliseconds(10);
    // A stored status is returned at once, so repeated calls are allowed.
    while (!status_ && !reap(WNOHANG)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) fail(errno, "kill a child");
            // Blocks until the killed child is reaped, which sets status_. Both ways out of the
            // loop therefore leave a value for the dereference below.
            reap(0);
            break;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    return *status_;
}

void ChildProcess::signal(int signal) {
    // After reaping, the system may give the same id to another process, so no signal is sent
    // then.
    if (status_ || pid_ <= 0) return;
    if (::kill(pid_, signal) != 0 && errno != ESRCH) fail(errno, "kill a child");
}

}  // namespace test_support
