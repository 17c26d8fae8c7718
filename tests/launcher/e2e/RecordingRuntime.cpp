// Stand-in for the Quillboard runtime in the end-to-end tests: records its argument vector,
// working directory, executable, process id, environment and SIGPIPE action into the file named by
// QB_RECORD_FILE. With QB_RECORD_GATE naming a FIFO it then closes its output streams and waits
// until the FIFO's writers have gone, so a test can see it still running after the launcher.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "RuntimeRecord.h"

extern char** environ;

namespace {

// An ignored signal is inherited across exec, so this shows what the launcher left to it.
std::string brokenPipeSignal() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0) return "unknown";
    if (current.sa_handler == SIG_DFL) return "default";
    return current.sa_handler == SIG_IGN ? "ignored" : "caught";
}

void waitForGate(const char* gate) {
    // Open before closing the streams: the test closes its end once it sees them closed, and an
    // open after that would wait for a writer for ever.
    const int fd = open(gate, O_RDONLY);
    if (fd < 0) std::exit(4);
    if (close(STDOUT_FILENO) != 0 || close(STDERR_FILENO) != 0) std::exit(3);
    std::array<char, 64> buffer{};
    ssize_t got = 0;
    while ((got = read(fd, buffer.data(), buffer.size())) != 0) {
        if (got < 0) std::exit(5);
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const char* recordFile = std::getenv("QB_RECORD_FILE");
    if (recordFile == nullptr) {
        std::cerr << "stand-in runtime: QB_RECORD_FILE is not set" << std::endl;
        return 2;
    }
    try {
        qbtest::RuntimeRecord record;
        record.argv.assign(argv, argv + argc);
        record.workingDirectory = std::filesystem::current_path().string();
        // Empty where no /proc is mounted, as in the static launcher's bare root.
        std::error_code noProc;
        record.executable = std::filesystem::read_symlink("/proc/self/exe", noProc).string();
        record.processId = static_cast<int>(getpid());
        for (char** entry = environ; *entry != nullptr; ++entry) {
            record.environment.emplace_back(*entry);
        }
        record.brokenPipeSignal = brokenPipeSignal();
        qbtest::writeRuntimeRecord(recordFile, record);
    } catch (const std::exception& e) {
        std::cerr << "stand-in runtime: " << e.what() << std::endl;
        return 2;
    }
    if (const char* gate = std::getenv("QB_RECORD_GATE")) waitForGate(gate);
    return 0;
}
