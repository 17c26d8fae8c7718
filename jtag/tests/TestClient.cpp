/*
 * A blocking loopback TCP client for tests, plus a helper that turns TMS and TDI strings into
 * request bytes. The client owns one descriptor from construction until the destructor or abort
 * closes it. Waiting for input is bounded by a time limit, so a silent server leads to a short or
 * false result instead of a hang.
 */
#include "TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

#include "loopback/Socket.h"

namespace jtag::testing {
namespace {

constexpr std::chrono::seconds kSafetyLimit{20};

// Call it straight after the failing system call, since it reports the current errno.
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TestClient::TestClient(std::uint16_t port) : fd_(loopback::connectToLoopback(port).release()) {}

TestClient::~TestClient() {
    // After abort the descriptor is -1, which prevents a second close of a number that may by then
    // belong to another file.
    if (fd_ >= 0) ::close(fd_);
}

void TestClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // would end the test process. A call may send only part, hence the loop.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("send from the test client");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string TestClient::receive(std::size_t count) {
    std::string received;
    // Fixed once before the loop, so partial reads and interrupted calls share one limit. On
    // timeout or close, the caller gets what has arrived so far.
    const auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
    while (received.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return received;
        pollfd entry{fd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) fail("poll in the test client");
        if (ready == 0) return received;
        char buffer[256];
        // Capped at what is still wanted, so later bytes stay queued for the next receive.
        const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - received.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return received;  // closed or reset
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

bool TestClient::closedByServer() {
    pollfd entry{fd_, POLLIN, 0};
    const int ready =
        ::poll(&entry, 1,
               static_cast<int>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(kSafetyLimit).count()));
    if (ready <= 0) return false;
    char byte = 0;
    const ssize_t n = ::recv(fd_, &byte, 1, 0);
    // Zero means an orderly close, ECONNRESET an abrupt one. Unread data gives false and loses one
    // byte, so receive the expected replies first.
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

void TestClient::abort() {
    // A zero linger time makes close() send a reset, as the kernel does for a killed process
    // with unread data.
    const linger immediate{1, 0};
    if (::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate) != 0) {
        fail("setsockopt SO_LINGER in the test client");
    }
    ::close(fd_);
    fd_ = -1;
}

// Each bit pair becomes three requests: TCK low, read TDO, TCK high with the same levels. TMS 1
// with TDI 0 gives level 2, hence "2R6".
std::string bitbangRequests(std::string_view tms, std::string_view tdi) {
    if (tms.size() != tdi.size()) throw std::invalid_argument("TMS and TDI differ in length");
    std::string requests;
    for (std::size_t k = 0; k < tms.size(); ++k) {
        const char levels =
            static_cast<char>(((tms[k] == '1') ? 2 : 0) + ((tdi[k] == '1') ? 1 : 0));
        requests += static_cast<char>('0' + levels);  // TCK low
        requests += 'R';
        requests += static_cast<char>('4' + levels);  // TCK high
    }
    return requests;
}

}  // namespace jtag::testing
