// Runs test programs on Linux: fork and execve with piped output. The test process makes itself
// a child subreaper, so that what a program forks and leaves behind is reparented here and can be
// waited for.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "ArgvPointers.h"
#include "PrivateRoot.h"
#include "Process.h"

extern char** environ;

namespace qbtest {

namespace {

// Reads errno, so call it straight after the failed system call.
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Exit code 3 gives 3; death by SIGKILL (9) gives -9.
int statusNumber(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -WTERMSIG(waitStatus);
}

// Writes "test runner: <what> failed" to standard error from the forked child.
void reportInChild(const char* what) {
    static const char prefix[] = "test runner: ";
    static const char suffix[] = " failed\n";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, what, strlen(what));
    (void)!write(STDERR_FILENO, suffix, sizeof suffix - 1);
}

// In the forked child: only async-signal-safe calls until execve.
[[noreturn]] void startChild(const ProcessRequest& request, const detail::RootPlan* root,
                             char* const* argv, char* const* envp, int outPipe, int errPipe) {
    // Opened before the root changes, since a private root has no /dev. The copies made by dup2
    // lose the close-on-exec flag and so survive execve, while the original descriptors close
    // there.
    const int nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nullInput < 0 || dup2(nullInput, STDIN_FILENO) < 0 || dup2(outPipe, STDOUT_FILENO) < 0 ||
        dup2(errPipe, STDERR_FILENO) < 0) {
        _exit(126);
    }
    // Comes after the streams are in place, so that a failure message reaches the caller's pipe,
    // and before chdir and execve, whose paths lie inside the root. _exit skips the exit handlers
    // and buffered output inherited from the test process.
    if (root != nullptr) {
        if (const char* failed = detail::enterRoot(*root)) {
            reportInChild(failed);
            _exit(125);
        }
    }
    if (!request.workingDirectory.empty() && chdir(request.workingDirectory.c_str()) != 0) {
        static const char message[] = "test runner: chdir failed\n";
        (void)!write(STDERR_FILENO, message, sizeof message - 1);
        _exit(126);
    }
    execve(request.executable.c_str(), argv, envp);
    static const char message[] = "test runner: execve failed\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    _exit(127);
}

// Reads both pipes until both report end of file, then closes them. A pipe given as -1 is not
// read.
void drain(int outPipe, int errPipe, ProcessResult& result) {
    // Both pipes are watched together: reading one to its end first could block forever while the
    // program waits for room in the other.
    std::array<pollfd, 2> fds{{{outPipe, POLLIN, 0}, {errPipe, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int openPipes = (outPipe >= 0 ? 1 : 0) + (errPipe >= 0 ? 1 : 0);
    while (openPipes > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // poll skips negative descriptors, which is how a closed or unread pipe drops out. Any
            // event leads to a read, since a hang-up may come without POLLIN and the read then
            // returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            std::array<char, 4096> chunk{};
            const ssize_t got = read(fds[i].fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) fail("read");
            if (got == 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
                continue;
            }
            sinks[i]->append(chunk.data(), static_cast<std::size_t>(got));
        }
    }
}

}  // namespace

ProcessResult runProcess(const ProcessRequest& request) {
    // Set before the fork, so that even a program that ends at once leaves its children to this
    // process.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail("prctl(PR_SET_CHILD_SUBREAPER)");
    // The pointer arrays need writable strings that stay alive until execve. They are built here
    // because the child must not allocate after the fork.
    std::vector<std::string> argvCopy = request.argv;
    std::vector<std::string> envCopy = request.environment;
    const std::vector<char*> argv = argvPointers(argvCopy);
    const std::vector<char*> envp = argvPointers(envCopy);

    std::optional<detail::RootPlan> root;
    if (!request.rootDirectory.empty()) root = detail::planRoot(request.rootDirectory);

    std::array<int, 2> outPipe{};
    std::array<int, 2> errPipe{};
    if (pipe2(outPipe.data(), O_CLOEXEC) != 0) fail("pipe2");
    if (pipe2(errPipe.data(), O_CLOEXEC) != 0) fail("pipe2");
    for (auto [unread, pipe] :
         {std::pair{request.outputUnread, &outPipe}, std::pair{request.errorUnread, &errPipe}}) {
        // With the reading end closed before the fork, no process holds one when the program first
        // writes. The -1 tells drain to skip this pipe.
        if (unread) {
            close((*pipe)[0]);
            (*pipe)[0] = -1;
        }
    }
    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        startChild(request, root ? &*root : nullptr, argv.data(), envp.data(), outPipe[1],
                   errPipe[1]);
    }
    // While this process held a writing end, drain would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);

    ProcessResult result;
    // Drained before waiting, as a program blocked on a full pipe could not exit. Children that
    // inherited the streams hold this up too, even when waitForOrphans is off.
    drain(outPipe[0], errPipe[0], result);
    int waitStatus = 0;
    // Waits for this child by its id first; otherwise reapOrphans would take its status and count
    // it among the orphans.
    while (waitpid(child, &waitStatus, 0) < 0) {
        if (errno != EINTR) fail("waitpid");
    }
    result.status = statusNumber(waitStatus);
    if (request.waitForOrphans) result.orphanStatuses = reapOrphans();
    return result;
}

std::vector<int> reapOrphans() {
    std::vector<int> statuses;
    for (;;) {
        int waitStatus = 0;
        // Takes any child, so orphans left by earlier runs are included. ECHILD means that none
        // remain.
        if (waitpid(-1, &waitStatus, 0) < 0) {
            if (errno == EINTR) continue;
            if (errno == ECHILD) return statuses;
            fail("waitpid");
        }
        statuses.push_back(statusNumber(waitStatus));
    }
}

bool orphanStillRunning(int processId) {
    int waitStatus = 0;
    // Returns 0 while the process runs. Once an ended process has been reaped, asking again fails
    // with ECHILD and throws.
    const pid_t changed = waitpid(processId, &waitStatus, WNOHANG);
    if (changed < 0) fail("waitpid");
    return changed == 0;
}

std::vector<std::string> environmentWithout(const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Whole names are compared: dropping "PATH" keeps "PATHEXT=x". An entry without "=" counts
        // as a name in full.
        const std::string name = text.substr(0, text.find('='));
        bool drop = false;
        for (const std::string& unwanted : names) drop = drop || name == unwanted;
        if (!drop) kept.push_back(text);
    }
    return kept;
}

}  // namespace qbtest
