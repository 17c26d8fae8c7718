/*
 * Implements a blocking test client on one loopback socket. Sending loops until the kernel has
 * taken all bytes; reading goes through readByte, one byte per poll and recv, so nothing is
 * buffered between calls and the stream position is exact. A closed connection comes back as an
 * empty optional, while timeouts and protocol errors throw.
 */
#include "raw_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "debuglink/hex.hpp"
#include "debuglink/packet_codec.hpp"
#include "loopback/Socket.h"

namespace debuglink::testing {
namespace {

constexpr int kSafetyLimitMs = 30000;

// Reads errno, so call it straight after the failed system call.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

RawClient::RawClient(std::uint16_t port) : fd_(loopback::connectToLoopback(port).release()) {}

RawClient::~RawClient() {
    close();
}

// Setting fd_ to -1 lets the destructor run after an explicit close without closing a reused
// descriptor.
void RawClient::close() {
    if (fd_ >= 0) {
        (void)::close(fd_);
        fd_ = -1;
    }
}

void RawClient::sendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("send");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void RawClient::sendPacket(std::string_view payload) {
    sendRaw(encodePacket(payload));
}

std::optional<char> RawClient::readByte() {
    pollfd entry{fd_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, kSafetyLimitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) fail("poll");
    if (ready == 0) throw std::runtime_error("no answer from the server within the safety limit");
    char c = 0;
    const ssize_t n = ::recv(fd_, &c, 1, 0);
    if (n == 1) return c;
    // A reset counts as a close, since a server may drop a connection that still has unread data.
    if (n == 0 || errno == ECONNRESET) return std::nullopt;
    fail("recv");
}

std::optional<char> RawClient::readAck() {
    while (auto c = readByte()) {
        if (*c == '+' || *c == '-') return c;
        // The '$' is already consumed here, so the packet could no longer be read properly;
        // throwing shows the wrong order at once.
        if (*c == '$') throw std::runtime_error("a packet came where an acknowledgement was due");
    }
    return std::nullopt;
}

std::optional<std::string> RawClient::readPacket() {
    std::optional<char> c;
    while ((c = readByte()) && *c != '$') {
    }
    if (!c) return std::nullopt;
    std::string body;
    while ((c = readByte()) && *c != '#') body.push_back(*c);
    const auto high = readByte();
    const auto low = readByte();
    if (!c || !high || !low) return std::nullopt;
    // Encoding the body again yields the expected checksum as the last two characters. The
    // comparison is textual, so uppercase digits from the server would fail.
    const std::string framed = encodePacket(body);
    if (framed.substr(framed.size() - 2) != std::string{*high, *low}) {
        throw std::runtime_error("server packet with a wrong checksum: " + body);
    }
    return body;
}

std::optional<std::string> RawClient::exchange(std::string_view payload) {
    sendPacket(payload);
    const auto ack = readAck();
    if (!ack) return std::nullopt;
    if (*ack != '+') throw std::runtime_error("server refused a well-formed packet");
    return readPacket();
}

std::string RawClient::readUntilClosed() {
    std::string received;
    while (auto c = readByte()) received.push_back(*c);
    return received;
}

}  // namespace debuglink::testing
