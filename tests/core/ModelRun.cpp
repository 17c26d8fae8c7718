#include "ModelRun.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "ChildProcess.h"

namespace core_test {
namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;

// Limits far above a normal run (well under a second): they only end a run that hangs.
constexpr auto kBoardStartLimit = 30s;          // until the board prints its port
constexpr const char* kGdbLimitSeconds = "60";  // a program that never reaches results_done
constexpr auto kGdbOutputLimit = 90s;           // above gdb's own limit and its kill delay
constexpr auto kModelEndLimit = 10s;
constexpr int kTimedOutStatus = 124;  // timeout(1)'s status when its limit ended the command // for
                                      // the model to end after gdb's kill

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A private directory for gdb's dump, removed with everything in it.
class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; taken as it is, it would put the directory at the file
        // system's root. mkdtemp then replaces the six X's in place, so pattern has to be writable
        // and path_ is taken from it after the call.
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/core-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp for a core test run");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A TCP socket listening on 127.0.0.1 on a port the system chose; QEMU inherits it, so the port
// is never free between choosing it and QEMU listening on it.
class ListeningSocket {
  public:
    ListeningSocket() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) fail("socket for QEMU's GDB stub");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the kernel for a free port; getsockname below reads back which one it gave.
        address.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            fail("bind 127.0.0.1:0 for QEMU's GDB stub");
        }
        if (::listen(fd_, 1) != 0) fail("listen for QEMU's GDB stub");
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            fail("getsockname of QEMU's GDB stub socket");
        }
        port_ = ntohs(address.sin_port);
    }
    ~ListeningSocket() { (void)::close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    int fd() const { return fd_; }
    unsigned port() const { return port_; }

  private:
    int fd_ = -1;
    unsigned port_ = 0;
};

// A model started and waiting for gdb on `port`.
struct StartedModel {
    std::unique_ptr<ChildProcess> process;
    unsigned port = 0;
};

// Needs no wait for QEMU to come up: the socket is already listening, so the kernel queues gdb's
// connection until QEMU accepts it. -S keeps the CPU halted until gdb continues it, so the
// breakpoint is in place before the first instruction.
StartedModel startQemu(const std::filesystem::path& elf) {
    ListeningSocket socket;
    StartedModel started;
    started.port = socket.port();
    started.process = std::make_unique<ChildProcess>(
        std::vector<std::string>{QEMU_SYSTEM_ARM_PATH, "-M", "mps2-an386", "-cpu", "cortex-m4",
                                 "-S", "-nographic", "-monitor", "none", "-serial", "none",
                                 // QEMU's timers count executed instructions instead of the
                                 // host's clock, so a loaded host cannot stretch the time
                                 // between two instructions past a timer's wrap
                                 "-icount", "shift=0,align=off,sleep=off",
                                 // descriptor 3 is the listening socket passed to the child;
                                 // without nodelay each small reply waits for a delayed ACK
                                 "-chardev", "socket,id=gdb,fd=3,server=on,wait=off,nodelay=on",
                                 "-gdb", "chardev:gdb", "-kernel", elf.string()},
        socket.fd());
    return started;  // the socket's copy here closes; QEMU's stays open
}

StartedModel startBoard(const std::filesystem::path& elf) {
    StartedModel started;
    started.process = std::make_unique<ChildProcess>(
        std::vector<std::string>{PULSEBOARD_PATH, "--gdb", "0", "--unpaced", elf.string()});
    const std::regex listening(R"(gdb: listening on 127\.0\.0\.1:(\d+), .*)");
    std::string printed;
    while (auto line = started.process->readLine(kBoardStartLimit)) {
        std::smatch match;
        if (std::regex_match(*line, match, listening)) {
            started.port = static_cast<unsigned>(std::stoul(match[1]));
            return started;
        }
        printed += *line + "\n";
    }
    throw std::runtime_error("the board ended without listening for gdb:\n" + printed);
}

// timeout is the program started, and gdb is its argument. gdb runs the -ex commands in order, and
// the order matters: the breakpoint precedes continue, and both printf commands and the dump
// precede kill, because registers and memory are gone with the target. -nx keeps a user's init
// files from changing the run. The raw strings pass \n as two characters, which gdb's printf turns
// into a line end.
std::vector<std::string> gdbArguments(const std::filesystem::path& elf, unsigned port,
                                      const std::filesystem::path& dump) {
    std::vector<std::string> arguments = {TIMEOUT_COMMAND_PATH, "--kill-after=5", kGdbLimitSeconds,
                                          GDB_MULTIARCH_PATH,   "-batch",         "-nx",
                                          elf.string()};
    for (const std::string& command : {
             std::string("set pagination off"),
             std::string("set confirm off"),
             "target remote 127.0.0.1:" + std::to_string(port),
             std::string("break results_done"),
             std::string("continue"),
             std::string(R"(printf "core-test: stopped at %u, results_done at %u\n", $pc, )"
                         R"((unsigned)&results_done)"),
             std::string(R"(printf "core-test: count %u, unexpected %u\n", results_count, )"
                         R"(results_unexpected)"),
             "dump binary value " + dump.string() + " results",
             std::string("kill"),
         }) {
        arguments.push_back("-ex");
        arguments.push_back(command);
    }
    return arguments;
}

// Assembles little-endian words whatever the host's byte order: bytes 78 56 34 12 become
// 0x12345678. One to three bytes left at the end are dropped, and a file that cannot be opened
// gives no words, which readStop reports as a dump of the wrong size.
std::vector<std::uint32_t> readWords(const std::filesystem::path& dump) {
    std::ifstream in(dump, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::uint32_t> words;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        words.push_back(std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                        std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24);
    }
    return words;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Fills `seen` from gdb's output and the dump file.
void readStop(const std::string& gdbOutput, const std::filesystem::path& dump, Observation& seen) {
    std::smatch match;
    if (!std::regex_search(gdbOutput, match,
                           std::regex(R"(core-test: stopped at (\d+), results_done at (\d+))"))) {
        seen.stop = "gdb could not read where the program stopped";
        return;
    }
    // Both numbers are decimal because gdb prints them with %u. They are taken out of match before
    // the next search overwrites it.
    const auto pc = static_cast<std::uint32_t>(std::stoul(match[1]));
    seen.reachedDone = pc == std::stoul(match[2]);
    if (!seen.reachedDone) seen.stop = "stopped at " + hex(pc) + ", not at results_done";
    if (!std::regex_search(gdbOutput, match,
                           std::regex(R"(core-test: count (\d+), unexpected (\d+))"))) {
        seen.reachedDone = false;
        seen.stop += "; gdb could not read the results";
        return;
    }
    seen.count = static_cast<std::uint32_t>(std::stoul(match[1]));
    seen.unexpected = static_cast<std::uint32_t>(std::stoul(match[2]));
    std::vector<std::uint32_t> words = readWords(dump);
    // A complete dump is the whole array, 64 words or 256 bytes, however few the program recorded;
    // another size means a missing or cut-off dump.
    if (words.size() != kResultSlots) {
        seen.reachedDone = false;
        seen.stop += "; the dump of the results holds " + std::to_string(words.size()) + " words";
        return;
    }
    // A count of 3 keeps 3 of the 64 words; a count of 70 keeps all 64, while seen.count stays 70
    // to show the overflow.
    words.resize(std::min<std::size_t>(seen.count, kResultSlots));
    seen.results = std::move(words);
}

// The reason a model gave for stopping, when it printed one.
std::string modelReason(const std::string& modelOutput) {
    std::smatch match;
    if (std::regex_search(modelOutput, match, std::regex(R"(gdb: guest error: ([^\n]*))"))) {
        return match[1];
    }
    if (std::regex_search(modelOutput, match, std::regex(R"(qemu: fatal: ([^\n]*))"))) {
        return match[1];
    }
    return {};
}

}  // namespace

const char* modelName(Model model) {
    return model == Model::Qemu ? "QEMU" : "the board";
}

Observation observe(Model model, const std::filesystem::path& elf) {
    if (!std::filesystem::is_regular_file(elf)) {
        throw std::runtime_error("no test program " + elf.string());
    }
    // Declared before the child processes, so it is destroyed after them, and the directory still
    // exists while gdb may be writing its dump.
    TemporaryDirectory directory;
    const std::filesystem::path dump = directory.path() / "results.bin";
    StartedModel started = model == Model::Qemu ? startQemu(elf) : startBoard(elf);

    ChildProcess gdb(gdbArguments(elf, started.port, dump));
    const std::string gdbOutput = gdb.readAll(kGdbOutputLimit);
    const int gdbStatus = gdb.wait(kModelEndLimit);

    (void)started.process->wait(kModelEndLimit);  // gdb's kill ends it; the limit kills it
    std::string modelOutput;
    // gdb's findings are already in hand here, so trouble reading the model's output is noted in
    // the log text instead of losing the observation.
    try {
        modelOutput = started.process->readAll(kModelEndLimit);
    } catch (const std::exception& error) {
        modelOutput = std::string("(its output did not end: ") + error.what() + ")";
    }

    Observation seen;
    readStop(gdbOutput, dump, seen);
    // A nonzero status overrules a stop at results_done: the run counts as reached when the
    // printed lines, the dump and gdb's exit all agree.
    if (gdbStatus != 0) {
        seen.reachedDone = false;
        seen.stop += gdbStatus == kTimedOutStatus
                         ? std::string(
                               "; the program neither stopped nor reached results_done "
                               "within gdb's limit of ") +
                               kGdbLimitSeconds + " s"
                         : "; gdb exited with status " + std::to_string(gdbStatus);
    }
    if (!seen.reachedDone) {
        if (const std::string reason = modelReason(modelOutput); !reason.empty()) {
            seen.stop += " (" + reason + ")";
        }
    }
    seen.log = std::string("gdb:\n") + gdbOutput + modelName(model) + ":\n" + modelOutput;
    return seen;
}

}  // namespace core_test
