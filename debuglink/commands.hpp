// The protocol's commands, one packet at a time, against a Target. Knows nothing of sockets:
// the session feeds it packet bodies and sends what it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "target.hpp"

namespace debuglink {

// The largest packet body accepted, also advertised to the client as PacketSize.
constexpr std::size_t kMaxPayload = 0x4000;

struct Outcome {
    enum class Kind {
        Reply,     // send `reply` (an empty reply tells the client the packet is not supported)
        Continue,  // resume the target until it stops, then send a stop reply
        Step,      // step the target once, then send a stop reply
        Detach,    // send `reply`, then end the session leaving the target to run
        Kill,      // send `reply` unless it is empty, then end the session
    };
    Kind kind = Kind::Reply;
    std::string reply;
};

class CommandHandler {
  public:
    explicit CommandHandler(Target& target) : target_(target) {}

    Outcome handle(std::string_view packet);

    // The packets that report a stop: console output first when there is a message, then the
    // stop reply. Remembers the event for a later '?'.
    std::vector<std::string> stopPackets(const StopEvent& event);

    // Takes out every breakpoint and watchpoint the client left in, when it goes away.
    void removeAllPoints();

    // An error reply: the reason as text for a client that reads error text, else `code`.
    std::string errorReply(std::string_view code, std::string_view reason) const;

  private:
    using Point = std::tuple<PointKind, std::uint32_t, std::uint32_t>;

    std::string stopReply(const StopEvent& event);
    std::string querySupported(std::string_view features);
    std::string queryGeneral(std::string_view packet);
    std::string readFeatures(std::string_view args);
    std::string monitor(std::string_view hexCommand);
    std::string checksumMemory(std::string_view args);
    // The reply to a refused memory access; keeps the reason for "monitor why".
    std::string refuseMemory(std::string refusal);
    std::string readAllRegisters();
    std::string writeAllRegisters(std::string_view hex);
    std::string readOneRegister(std::string_view args);
    std::string writeOneRegister(std::string_view args);
    std::string readMemory(std::string_view args);
    enum class DataEncoding { Hex, Binary };  // 'M' sends hex digits, 'X' escaped bytes
    std::string writeMemory(std::string_view args, DataEncoding encoding);
    std::string changePoint(std::string_view packet);
    std::string selectThread(std::string_view args);
    Outcome resumeAction(std::string_view packet);
    Outcome resumeFromVCont(std::string_view actions);

    Target& target_;
    StopEvent lastStop_;
    bool clientReportsSwbreak_ = false;
    bool clientReportsHwbreak_ = false;
    bool clientTakesErrorText_ = false;  // the client reads "E.text" error replies
    std::string lastRefusal_;
    std::set<Point> points_;
};

}  // namespace debuglink
