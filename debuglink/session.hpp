// One client connection: reads packets, acknowledges them, runs the commands and, while the
// target runs, alternates slices of running with a look for the client's interrupt byte.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "packet_codec.hpp"
#include "target.hpp"

namespace debuglink {

enum class SessionEnd {
    Detached,      // the client detached; the target may run on
    Killed,        // the client asked to end the target
    Disconnected,  // the connection closed or broke without a goodbye
    Stopped,       // the server was told to stop
};

class Session {
  public:
    // `clientFd` is a connected non-blocking socket; while the session runs, a byte on `wakeFd`
    // ends it, and a connection on `listenFd` (if valid) is refused, one client at a time.
    Session(Target& target, int clientFd, int wakeFd, int listenFd);

    SessionEnd run();

  private:
    enum class Wait { Block, Poll };

    bool receive(Wait wait);
    bool sendRaw(std::string_view bytes);
    void sendPacket(const std::string& payload);
    void handleWhileHalted(const InboundEvent& event);
    void handleWhileRunning();
    // Answers at once, with an error, a packet that finds no room to wait for the stop.
    void refuseWhileRunning(const InboundEvent& event);
    void runCommand(const std::string& packet);
    void reportStop(const StopEvent& event);
    // Sends the target's console output, if any, as 'O' packets: only while it runs.
    void tellConsole();
    void refuseSecondClient();

    Target& target_;
    CommandHandler commands_;
    PacketDecoder decoder_{kMaxPayload};
    int clientFd_;
    int wakeFd_;
    int listenFd_;
    bool running_ = false;
    std::deque<InboundEvent> events_;
    std::string lastPacket_;  // sent again when the client answers '-'
    std::optional<SessionEnd> end_;
};

}  // namespace debuglink
