// The remote_bitbang server: listens on 127.0.0.1 and lets one client at a time drive a JTAG
// port. A client that connects while another is being served is refused: its connection is
// closed at once, without a byte, so a second probe fails fast instead of hanging on answers that
// would never come. Clients that connect between two sessions wait in the listen queue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jtag/JtagPins.h"
#include "loopback/Socket.h"

namespace jtag {

enum class ClientEnd {
    Quit,          // the client sent quit
    Disconnected,  // the client closed the connection or was killed
    Stopped,       // stop() was called
};

struct ClientReport {
    ClientEnd end;
    std::size_t skippedBytes;    // bytes that were no request of the protocol
    std::size_t refusedClients;  // others that connected while this one was served
};

class BitbangServer {
  public:
    // Binds 127.0.0.1:`port` and listens; port 0 takes any free port (see port()). Throws
    // std::system_error when the port cannot be had.
    explicit BitbangServer(std::uint16_t port);

    std::uint16_t port() const { return port_; }

    // Waits (without limit) for a client and serves it against `pins` until it quits or goes.
    // The pins keep their state from one client to the next, as a target's TAP does when a
    // probe is unplugged; a client that went away mid-scan leaves no half transaction, because
    // transactions only happen in Update-DR, which the next client's reset never passes.
    ClientReport serveOne(JtagPins& pins);

    // Ends a waiting or serving call from any thread, and every later one. Safe in a signal
    // handler.
    void stop();

  private:
    ClientReport serve(loopback::FileDescriptor client, JtagPins& pins);
    std::size_t refuseWaitingClient();

    loopback::FileDescriptor listener_;
    loopback::WakePipe wake_;
    std::uint16_t port_;
};

}  // namespace jtag
