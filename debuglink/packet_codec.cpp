/*
 * Wraps outgoing payloads in packet framing and takes an incoming byte stream apart into events.
 * The decoder is a state machine that goes from Outside through Body and the two checksum digits
 * back to Outside. It keeps its state, partial body and running sum between feed calls, so a
 * packet may arrive split at any byte. Escaping is a separate step: decoded packets are delivered
 * still escaped, and binary data in them has to go through unescapeBinary afterwards.
 */
#include "packet_codec.hpp"

#include "hex.hpp"

namespace debuglink {
namespace {

constexpr char kPacketStart = '$';
constexpr char kChecksumMark = '#';
constexpr char kEscape = '}';
constexpr char kRunLength = '*';
constexpr std::uint8_t kEscapeXor = 0x20;
constexpr char kInterruptByte = '\x03';

// For "OK" the sum is 0x4f + 0x4b = 0x9a, so encodePacket produces "$OK#9a". Escaped data is
// summed in its escaped form.
std::uint8_t checksumOf(std::string_view payload) {
    std::uint8_t sum = 0;
    for (char c : payload) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    return sum;
}

bool needsEscape(std::uint8_t b) {
    return b == kPacketStart || b == kChecksumMark || b == kEscape || b == kRunLength;
}

}  // namespace

std::string encodePacket(std::string_view payload) {
    std::string packet;
    packet.reserve(payload.size() + 4);
    packet.push_back(kPacketStart);
    packet.append(payload);
    packet.push_back(kChecksumMark);
    packet.append(formatHexNumber(checksumOf(payload), 2));
    return packet;
}

std::string escapeBinary(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (needsEscape(b)) {
            out.push_back(kEscape);
            // '#' (0x23) becomes '}' followed by 0x03, and '}' (0x7d) becomes '}' followed by ']'
            // (0x5d).
            out.push_back(static_cast<char>(b ^ kEscapeXor));
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> unescapeBinary(std::string_view escaped) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(escaped.size());
    for (std::size_t k = 0; k < escaped.size(); ++k) {
        auto b = static_cast<std::uint8_t>(escaped[k]);
        if (b == kEscape) {
            // Moves on to the escaped byte. A '}' in last place has none, and reading on would run
            // past the end.
            if (++k == escaped.size()) return std::nullopt;
            b = static_cast<std::uint8_t>(static_cast<std::uint8_t>(escaped[k]) ^ kEscapeXor);
        }
        bytes.push_back(b);
    }
    return bytes;
}

void PacketDecoder::feed(std::span<const char> bytes, std::vector<InboundEvent>& events) {
    for (char c : bytes) {
        switch (state_) {
            case State::Outside:
                if (c == kPacketStart) {
                    state_ = State::Body;
                    body_.clear();
                    oversized_ = false;
                    sum_ = 0;
                } else if (c == '+') {
                    events.push_back({InboundEvent::Kind::Ack, {}});
                } else if (c == '-') {
                    events.push_back({InboundEvent::Kind::Nak, {}});
                } else if (c == kInterruptByte) {
                    events.push_back({InboundEvent::Kind::Interrupt, {}});
                }
                break;
            case State::Body:
                if (c == kChecksumMark) {
                    state_ = State::ChecksumHigh;
                } else if (c == kPacketStart) {
                    // A client that lost its place starts over; the cut-off packet is dropped.
                    body_.clear();
                    oversized_ = false;
                    sum_ = 0;
                } else {
                    // The sum also covers bytes beyond the limit, which are not stored; otherwise
                    // an intact oversized packet would be reported as BadChecksum. An interrupt
                    // byte in this state is ordinary data.
                    sum_ = static_cast<std::uint8_t>(sum_ + static_cast<std::uint8_t>(c));
                    if (body_.size() < maxPayload_) {
                        body_.push_back(c);
                    } else {
                        oversized_ = true;
                    }
                }
                break;
            case State::ChecksumHigh:
                // Stored unchecked, since finishPacket tests both digits together. Even '$' is
                // taken as a digit here and does not start a new packet.
                checksumHigh_ = c;
                state_ = State::ChecksumLow;
                break;
            case State::ChecksumLow:
                finishPacket(c, events);
                state_ = State::Outside;
                break;
        }
    }
}

void PacketDecoder::finishPacket(char low, std::vector<InboundEvent>& events) {
    const char digits[2] = {checksumHigh_, low};
    const auto expected = parseHexNumber(std::string_view(digits, 2));
    // The checksum is judged before the size, so a packet that is both damaged and too long counts
    // as BadChecksum.
    if (!expected || *expected != sum_) {
        events.push_back({InboundEvent::Kind::BadChecksum, {}});
    } else if (oversized_) {
        events.push_back({InboundEvent::Kind::Oversized, {}});
    } else {
        events.push_back({InboundEvent::Kind::Packet, std::move(body_)});
    }
    // A moved-from string has an unspecified value, so it is emptied explicitly; this also
    // discards the body of a refused packet.
    body_.clear();
}

}  // namespace debuglink
