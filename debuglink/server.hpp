// The debug-link server: listens on 127.0.0.1 and serves one client at a time with the remote
// serial protocol against a Target.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "loopback/Socket.h"
#include "session.hpp"
#include "target.hpp"

namespace debuglink {

class Server {
  public:
    // Binds 127.0.0.1:`port` and listens; port 0 takes any free port (see port()). Throws
    // std::system_error when the port cannot be had.
    explicit Server(std::uint16_t port);

    std::uint16_t port() const { return port_; }

    // Waits up to `timeout` for a client to connect; true when one is waiting to be served.
    // Returns false at once after stop().
    bool waitForClient(std::chrono::milliseconds timeout);

    // Waits for a client (without limit) and serves it until it detaches, kills or goes away.
    // Stopped when stop() was called before or during the session.
    SessionEnd serveOne(Target& target);

    // Ends a waiting or serving call from any thread, and every later one: the board is closing.
    // Safe in a signal handler.
    void stop();

    // Whether stop() has been called.
    bool stopped();

  private:
    loopback::FileDescriptor listener_;
    loopback::WakePipe wake_;
    std::uint16_t port_;
};

}  // namespace debuglink
