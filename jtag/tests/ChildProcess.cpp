#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace jtag::testing {
namespace {

constexpr std::chrono::seconds kSafetyLimit{60};

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) fail(errno, "pipe2 for a child's output");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        fail(error, "posix_spawn " + argv[0]);
    }
    output_ = ends[0];
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (output_ >= 0) ::close(output_);
}

bool ChildProcess::fill() {
    if (output_ < 0) return false;
    pollfd entry{output_, POLLIN, 0};
    const int ready =
        ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kSafetyLimit).count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) throw std::runtime_error("a child printed nothing within the safety limit");
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        ::close(output_);
        output_ = -1;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> ChildProcess::readLine() {
    while (true) {
        const std::size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (!fill()) {
            if (buffer_.empty()) return std::nullopt;
            return std::exchange(buffer_, {});
        }
    }
}

std::optional<std::string> ChildProcess::readUntil(const std::string& text) {
    std::string seen;
    try {
        while (std::optional<std::string> line = readLine()) {
            seen += *line + '\n';
            if (line->find(text) != std::string::npos) return seen;
        }
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(error.what() + (", waiting for '" + text + "' after:\n") + seen +
                                 buffer_);
    }
    return std::nullopt;
}

std::string ChildProcess::readAll() {
    try {
        while (fill()) {
        }
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string(error.what()) + ", waiting for its end after:\n" +
                                 buffer_);
    }
    return std::exchange(buffer_, {});
}

int ChildProcess::wait() {
    if (status_) return *status_;
    const auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (done < 0 && errno != EINTR) fail(errno, "waitpid for a child");
        if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *status_;
}

void ChildProcess::signal(int signal) {
    if (!status_) ::kill(pid_, signal);
}

}  // namespace jtag::testing
