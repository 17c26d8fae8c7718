#include "JtagRig.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "board/Board.h"
#include "board/image/ProgramImage.h"

namespace monitortest {
namespace {

constexpr auto kConnectLimit = std::chrono::seconds(60);
constexpr auto kConnectRetry = std::chrono::milliseconds(50);
// Applies to each recv, not to a whole reply: a reply that arrives in pieces may take longer in
// total.
constexpr timeval kReplyLimit{60, 0};
// Ends a message in both directions: evaluate appends it to the command and strips it from the
// reply.
constexpr char kTclTerminator = '\x1a';

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A connection to 127.0.0.1:`port`, retried until something listens there.
int connectWhenListening(std::uint16_t port, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
    for (;;) {
        // Each attempt takes a new socket, because the state of a socket after a failed connect is
        // unspecified.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) fail("socket for " + what);
        const sockaddr_in address = loopback(port);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        ::close(fd);
        // Checked only after a failed attempt, so at least one connect is made however late it is.
        if (std::chrono::steady_clock::now() > deadline) fail("connect to " + what);
        std::this_thread::sleep_for(kConnectRetry);
    }
}

}  // namespace

std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket for a free port");
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // getsockname overwrites the port 0 in address with the one the kernel chose. The socket is
    // closed before the return, so nothing reserves the port for the caller.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        fail("bind for a free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

BoardOnJtag::BoardOnJtag(const std::vector<std::string>& args)
    : process_([&] {
          std::vector<std::string> argv{PULSEBOARD, "--jtag", "0"};
          argv.insert(argv.end(), args.begin(), args.end());
          argv.push_back(PULSETACH_ELF);
          return argv;
      }()) {
    const std::string prefix = "jtag: remote_bitbang on 127.0.0.1:";
    const std::optional<std::string> line = process_.readLine();
    // rfind at position 0 tests for a prefix. Only the first line is looked at, so any output
    // ahead of it makes the constructor throw; process_ is already built then, and its destructor
    // ends the child.
    if (!line || line->rfind(prefix, 0) != 0) {
        throw std::runtime_error("the board printed no port: " + line.value_or("(nothing)"));
    }
    port_ = static_cast<std::uint16_t>(std::stoul(line->substr(prefix.size())));
}

// The output is drained before the wait because wait does not read: a child blocked on a full pipe
// could not exit. Lines already taken with readLine, such as the port line, are not in the result.
std::string BoardOnJtag::stop(int* status) {
    process_.signal(SIGTERM);
    std::string output = process_.readAll();
    const int exit = process_.wait();
    if (status != nullptr) *status = exit;
    return output;
}

std::vector<std::string> openocdArguments(std::uint16_t boardPort, std::uint16_t tclPort,
                                          const std::filesystem::path& log,
                                          const std::vector<std::string>& commands, Config config,
                                          std::uint16_t gdbPort) {
    // OpenOCD handles -c and -f in the order given, so the port variable is set before the
    // configuration file runs.
    std::vector<std::string> argv{
        OPENOCD_PATH,
        "-c",
        "set PULSEBOARD_PORT " + std::to_string(boardPort),
        "-f",
        config == Config::Monitor ? PULSEBOARD_MONITOR_CFG : PULSEBOARD_CFG,
        "-c",
        gdbPort == 0 ? std::string("gdb_port disabled") : "gdb_port " + std::to_string(gdbPort),
        "-c",
        "telnet_port disabled",
        "-c",
        tclPort == 0 ? std::string("tcl_port disabled") : "tcl_port " + std::to_string(tclPort)};
    // The Tcl server logs every reply: to a file, so that no pipe fills up.
    if (!log.empty()) argv.insert(argv.end(), {"-l", log.string()});
    // init ends OpenOCD's configuration stage: the port settings have to come before it, and the
    // caller's commands run after it.
    argv.insert(argv.end(), {"-c", "init"});
    for (const std::string& command : commands) argv.insert(argv.end(), {"-c", command});
    return argv;
}

// The ports are declared ahead of process_, so they are set before its arguments are built from
// them; another member order would pass indeterminate values. With Config::Monitor gdbPort_ stays
// 0, which becomes "gdb_port disabled".
OpenOcd::OpenOcd(std::uint16_t boardPort, const std::filesystem::path& log, Config config)
    : tclPort_(freePort()),
      gdbPort_(config == Config::Core ? freePort() : 0),
      process_(openocdArguments(boardPort, tclPort_, log, {}, config, gdbPort_)) {
    // OpenOCD opens its ports only after its init has examined the target: a client that tries
    // to connect once, as the monitor does, must not start before.
    ::close(connectWhenListening(tclPort_, "OpenOCD's Tcl port"));
}

// After kill() both calls do nothing, since the exit status is already stored.
OpenOcd::~OpenOcd() {
    process_.signal(SIGTERM);
    process_.wait();
}

void OpenOcd::kill() {
    process_.signal(SIGKILL);
    process_.wait();
}

TclClient::TclClient(std::uint16_t port)
    : socket_(connectWhenListening(port, "OpenOCD's Tcl port")) {
    const int on = 1;
    // TCP_NODELAY sends each short command at once instead of holding it back to join later data.
    if (::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &kReplyLimit, sizeof kReplyLimit) != 0) {
        fail("setsockopt on the Tcl connection");
    }
}

TclClient::~TclClient() {
    if (socket_ >= 0) ::close(socket_);
}

// Strictly one command, then its whole reply, on a connection. The command must not contain the
// terminator itself, or the server would see two commands.
std::string TclClient::evaluate(const std::string& command) {
    const std::string request = command + kTclTerminator;
    std::size_t sent = 0;
    while (sent < request.size()) {
        // send may take only part of the request, so the loop goes on from sent. MSG_NOSIGNAL
        // turns a closed peer into an error instead of a SIGPIPE that would end the test program.
        const ssize_t n =
            ::send(socket_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("send to OpenOCD's Tcl port");
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    for (;;) {
        char chunk[4096];
        const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("a reply from OpenOCD's Tcl port");
        reply.append(chunk, static_cast<std::size_t>(n));
        // Looking at the last byte is enough because no second reply can follow before the next
        // command.
        if (reply.back() == kTclTerminator) break;
    }
    reply.pop_back();
    return reply;
}

std::uint32_t TclClient::read(std::uint32_t address, unsigned bits) {
    const std::string reply =
        evaluate("read_memory " + std::to_string(address) + " " + std::to_string(bits) + " 1");
    try {
        // Base 0 takes the radix from the prefix: "0x5dc0" and "24000" both give 24000. Text that
        // starts with no number throws a logic_error, and the message below then carries OpenOCD's
        // reply.
        return static_cast<std::uint32_t>(std::stoul(reply, nullptr, 0));
    } catch (const std::logic_error&) {
        throw std::runtime_error("read_memory gave no number: " + reply);
    }
}

std::uint32_t symbolAddress(const std::string& name) {
    static const board::ProgramImage image(PULSETACH_ELF, board::Board::kRam);
    return image.symbol(name).address;
}

CodeRange function(const std::string& name) {
    static const board::ProgramImage image(PULSETACH_ELF, board::Board::kRam);
    const board::Symbol& symbol = image.symbol(name);
    const std::uint32_t begin = symbol.address & ~1u;  // a function's Thumb bit
    return {begin, static_cast<std::uint32_t>(begin + symbol.size)};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

float asFloat(std::uint32_t bits) {
    float value;
    static_assert(sizeof value == sizeof bits);
    // Copies the bit pattern, where a cast would convert the number: 0x3f800000 becomes 1.0f, not
    // 1065353216.0f.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float rateOf(unsigned edges) {
    // The shift drops an odd edge: 10 and 11 both give 5 * 1875 / 128 = 73.2421875. Dividing by a
    // power of two adds no rounding, so results can be compared with == while the product stays
    // below 2^24.
    return static_cast<float>(edges >> 1) * 1875.0f / 128.0f;
}

}  // namespace monitortest
