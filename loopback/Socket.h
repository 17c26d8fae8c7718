// The few POSIX socket calls the board's servers (the debug link, the JTAG port) make, each
// checked. Failures they cannot work around throw std::system_error naming the call; a client
// going away is a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace loopback {

// Owns one file descriptor and closes it once.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close();
    // Hands the descriptor to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

// A TCP socket listening on 127.0.0.1 only; port 0 lets the system choose a free port. `backlog`
// is listen()'s: how many connections may wait to be taken.
FileDescriptor listenOnLoopback(std::uint16_t port, int backlog);

// A blocking TCP connection to 127.0.0.1:port, as a client of one of the servers opens it.
FileDescriptor connectToLoopback(std::uint16_t port);

// The port a bound socket got.
std::uint16_t boundPort(int fd);

// Takes one pending connection, non-blocking and without Nagle's delay (both protocols trade
// many small messages, each waited for); an invalid descriptor when the client gave up already.
FileDescriptor acceptClient(int listenFd);

// A pipe whose write end wakes a poll() on its read end, from another thread or a signal.
struct WakePipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};
WakePipe makeWakePipe();

enum class IoResult { Done, WouldBlock, Closed };

// One recv() into `buffer`; `received` holds the count on Done.
IoResult receiveSome(int fd, std::span<char> buffer, std::size_t& received);

// One send() without SIGPIPE; `sent` holds the count on Done.
IoResult sendSome(int fd, std::span<const char> bytes, std::size_t& sent);

// One descriptor to wait on; `ready` is set by pollAll (hang-ups and errors count as ready).
struct PollEntry {
    int fd;  // -1: left out
    bool wantRead;
    bool wantWrite;
    bool ready = false;
};
// Waits up to `timeoutMs` (-1: no limit) until any entry is ready, retrying on signals.
void pollAll(std::span<PollEntry> entries, int timeoutMs);

}  // namespace loopback
