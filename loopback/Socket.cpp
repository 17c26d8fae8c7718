/*
 * Wraps the socket, pipe and poll system calls so that descriptors are held by owning objects and
 * errno becomes either a result or an exception. A server would listen, read back its port, wait
 * in pollAll, then accept, receive and send on the entries marked ready. Calls interrupted by a
 * signal are repeated in accept, recv, send and poll. No state is shared between calls apart from
 * errno, which is read right after a failure.
 */
#include "loopback/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace loopback {
namespace {

// Reads errno itself, so it must run before another system call can overwrite the failed one's
// code.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void setOption(int fd, int level, int name, const std::string& what) {
    const int on = 1;
    if (setsockopt(fd, level, name, &on, sizeof on) != 0) throwErrno("setsockopt " + what);
}

// accept() reports network errors of the connection being taken; the listener is still good.
bool isConnectionGone(int error) {
    switch (error) {
        // A non-blocking listener with nothing left to take reports this.
        case EAGAIN:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test, assigning an object to itself would close the descriptor it should keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// The member becomes -1 before the system call, so a second call or the destructor cannot close a
// number that has since been reused.
void FileDescriptor::close() {
    // Linux releases the descriptor even when close() fails, so there is nothing to retry.
    if (fd_ >= 0) (void)::close(std::exchange(fd_, -1));
}

FileDescriptor listenOnLoopback(std::uint16_t port, int backlog) {
    // Owned from the start, so each throw below also closes the socket.
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) throwErrno("socket for a loopback server");
    // A restarted server can take its port again at once, while an old connection lingers.
    setOption(fd.get(), SOL_SOCKET, SO_REUSEADDR, "SO_REUSEADDR");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throwErrno("bind 127.0.0.1:" + std::to_string(port));
    }
    if (::listen(fd.get(), backlog) != 0) throwErrno("listen on 127.0.0.1:" + std::to_string(port));
    return fd;
}

FileDescriptor connectToLoopback(std::uint16_t port) {
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) throwErrno("socket for a loopback client");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is blocking, so this waits for the outcome; a refused connection throws.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throwErrno("connect to 127.0.0.1:" + std::to_string(port));
    }
    return fd;
}

// After a bind to port 0 this gives the number the system picked, converted from network byte
// order.
std::uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throwErrno("getsockname of a loopback server's socket");
    }
    return ntohs(address.sin_port);
}

FileDescriptor acceptClient(int listenFd) {
    while (true) {
        // Linux does not pass the listener's non-blocking flag on to accepted sockets, so it is
        // requested here.
        FileDescriptor client(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (client.valid()) {
            setOption(client.get(), IPPROTO_TCP, TCP_NODELAY, "TCP_NODELAY");
            return client;
        }
        if (errno == EINTR) continue;
        if (isConnectionGone(errno)) return {};
        throwErrno("accept on 127.0.0.1");
    }
}

WakePipe makeWakePipe() {
    int ends[2];
    // With a full pipe, a non-blocking write fails instead of stalling a signal handler, and the
    // unread bytes still wake the poll.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throwErrno("pipe2 for a server's wake-up");
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// The buffer must not be empty: recv would return 0 for it, which reads as Closed. `received`
// changes only on Done.
IoResult receiveSome(int fd, std::span<char> buffer, std::size_t& received) {
    while (true) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return IoResult::Done;
        }
        if (n == 0) return IoResult::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::WouldBlock;
        if (errno == ECONNRESET || errno == ETIMEDOUT || errno == EPIPE) return IoResult::Closed;
        throwErrno("recv from a loopback client");
    }
}

IoResult sendSome(int fd, std::span<const char> bytes, std::size_t& sent) {
    while (true) {
        // May take fewer bytes than offered: with 10 given and 4 accepted, `sent` is 4 and the
        // caller still holds 6.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            sent = static_cast<std::size_t>(n);
            return IoResult::Done;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::WouldBlock;
        if (errno == ECONNRESET || errno == EPIPE || errno == ETIMEDOUT) return IoResult::Closed;
        throwErrno("send to a loopback client");
    }
}

void pollAll(std::span<PollEntry> entries, int timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(entries.size());
    for (const PollEntry& e : entries) {
        const short events =
            static_cast<short>((e.wantRead ? POLLIN : 0) | (e.wantWrite ? POLLOUT : 0));
        // poll() skips negative descriptors. An entry that wants nothing is passed as -1, since a
        // hang-up would otherwise still wake the wait, and it keeps its slot so that indexes match
        // below.
        fds.push_back({e.wantRead || e.wantWrite ? e.fd : -1, events, 0});
    }
    int n = 0;
    do {
        n = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throwErrno("poll on a loopback server's sockets");
    // After a timeout every revents is 0, so this also clears old ready flags.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // Hang-up and error count as ready: the next recv or send reports what happened.
        entries[k].ready = fds[k].revents != 0;
    }
}

}  // namespace loopback
