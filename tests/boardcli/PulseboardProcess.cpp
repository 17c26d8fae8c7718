/*
 * Runs the binary as a child process with its two output streams sent to files in a scratch
 * folder, waits for it to end and only then reads the files back. With files instead of pipes, the
 * child cannot block on a full pipe while the parent waits. A failing system call throws, but a
 * failing child is only reported through the result's status.
 */
#include "PulseboardProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace boardcli {
namespace {

// Takes the error as an argument because the posix_spawn functions return it, while waitpid and
// mkdtemp leave it in errno.
[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// The pointers lead into `strings`, which must stay alive and unchanged while they are used. The
// null at the end is how exec finds the end of argv and of the environment.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ProcessResult runPulseboard(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment) {
    // Lives until the return, so both files are read before its destructor removes them.
    const ScratchDir streams;
    const std::string out = streams.file("stdout"), err = streams.file("stderr");
    posix_spawn_file_actions_t actions;
    const auto check = [](int error) {
        if (error != 0) fail("posix_spawn_file_actions", error);
    };
    check(posix_spawn_file_actions_init(&actions));
    check(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    check(posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600));
    check(posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600));
    std::vector<std::string> argv{PULSEBOARD};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environment;
    std::vector<char*> argvPointers = pointers(argv), envPointers = pointers(env);
    pid_t child = 0;
    // An empty `environment` must select `environ`: its own pointer list would hold just the null
    // and start the child with no variables.
    const int spawned = posix_spawn(&child, PULSEBOARD, &actions, nullptr, argvPointers.data(),
                                    environment.empty() ? environ : envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) fail("posix_spawn " PULSEBOARD, spawned);
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid", errno);
    }
    ProcessResult result;
    // Exit statuses run from 0 to 255, so -1 cannot be mistaken for one.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

ScratchDir::ScratchDir() {
    // mkdtemp overwrites the six X in place, so the string must be writable and holds the real
    // folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "boardcli-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp", errno);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The overload with an error code does not throw for a failed removal, which in a destructor
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace boardcli
