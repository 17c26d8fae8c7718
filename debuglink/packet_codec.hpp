// Framing of the remote serial protocol: "$payload#cc" with a modulo-256 checksum of the
// payload, '+'/'-' acknowledgements, and the out-of-band interrupt byte 0x03.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace debuglink {

// Frames a payload as a packet. The payload goes out as it is: callers escape binary data first.
std::string encodePacket(std::string_view payload);

// Escapes the bytes that would break framing ('#', '$', '}', and '*', which a client reads as
// run-length encoding) as '}' followed by the byte XOR 0x20, for binary replies and requests.
std::string escapeBinary(std::span<const std::uint8_t> bytes);

// Undoes escapeBinary; nothing when the data ends inside an escape.
std::optional<std::vector<std::uint8_t>> unescapeBinary(std::string_view escaped);

// What arrives from the client, in order.
struct InboundEvent {
    enum class Kind {
        Packet,       // a complete packet with a correct checksum; payload holds its body
        BadChecksum,  // a complete packet whose checksum does not match (or is no hex)
        Oversized,    // a complete packet whose body was longer than the limit; body dropped
        Interrupt,    // the 0x03 byte outside a packet: the client asks the target to halt
        Ack,          // '+'
        Nak,          // '-': the client wants the last packet again
    };
    Kind kind;
    std::string payload;
};

// Splits a byte stream into events. Never holds more than `maxPayload` bytes of a packet body,
// whatever the client sends; bytes outside packets that mean nothing are skipped.
class PacketDecoder {
  public:
    explicit PacketDecoder(std::size_t maxPayload) : maxPayload_(maxPayload) {}

    void feed(std::span<const char> bytes, std::vector<InboundEvent>& events);

    // True while a packet has begun and not ended: a disconnect now cuts it off.
    bool insidePacket() const { return state_ != State::Outside; }

  private:
    enum class State { Outside, Body, ChecksumHigh, ChecksumLow };

    void finishPacket(char low, std::vector<InboundEvent>& events);

    std::size_t maxPayload_;
    State state_ = State::Outside;
    std::string body_;
    bool oversized_ = false;
    std::uint8_t sum_ = 0;
    char checksumHigh_ = 0;
};

}  // namespace debuglink
