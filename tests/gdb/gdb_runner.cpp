#include "gdb_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

extern char** environ;

namespace debuglink::testing {
namespace {

constexpr const char* kSafetyLimitSeconds = "600";

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void checkSpawn(int result, const char* what) {
    if (result != 0) throw std::system_error(result, std::generic_category(), what);
}

}  // namespace

std::vector<std::string> gdbCommands(const std::vector<std::string>& commands) {
    std::vector<std::string> arguments;
    for (const std::string& command : commands) {
        arguments.push_back("-ex");
        arguments.push_back(command);
    }
    return arguments;
}

GdbRun runGdb(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {TIMEOUT_COMMAND_PATH, "--kill-after=10", kSafetyLimitSeconds,
                                     GDB_MULTIARCH_PATH,   "-batch",          "-nx"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) fail("pipe2 for gdb's output");
    posix_spawn_file_actions_t actions;
    checkSpawn(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    checkSpawn(posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO), "adddup2");
    checkSpawn(posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO), "adddup2");
    checkSpawn(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
               "addopen");
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    checkSpawn(posix_spawn_file_actions_destroy(&actions), "posix_spawn_file_actions_destroy");
    if (::close(pipeEnds[1]) != 0) fail("close gdb's output pipe");
    checkSpawn(spawned, "posix_spawn gdb-multiarch");

    GdbRun run;
    std::array<char, 4096> buffer{};
    while (true) {
        const ssize_t n = ::read(pipeEnds[0], buffer.data(), buffer.size());
        if (n > 0) {
            run.output.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            fail("read gdb's output");
        }
    }
    if (::close(pipeEnds[0]) != 0) fail("close gdb's output pipe");
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid for gdb-multiarch");
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace debuglink::testing
