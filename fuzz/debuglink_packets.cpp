// The debug link's framing against any byte stream: the events do not depend on how the stream
// is cut into reads, no body is held past the limit, and a body framed again decodes to itself;
// escaping binary data and undoing it gives back the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "debuglink/packet_codec.hpp"

namespace {

using debuglink::InboundEvent;

constexpr std::size_t kLimit = 64;  // small, so that fuzzed packets reach it

void require(bool holds) {
    if (!holds) std::abort();
}

std::vector<InboundEvent> decode(std::span<const char> stream, std::size_t piece) {
    debuglink::PacketDecoder decoder(kLimit);
    std::vector<InboundEvent> events;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        decoder.feed(stream.subspan(at, std::min(piece, stream.size() - at)), events);
    return events;
}

bool same(const std::vector<InboundEvent>& a, const std::vector<InboundEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].kind != b[k].kind || a[k].payload != b[k].payload) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the size of the reads: a client's bytes arrive cut anywhere.
    const std::size_t piece = data[0] % 16 + 1;
    const std::span<const char> stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<InboundEvent> events = decode(stream, stream.size() + 1);
    require(same(events, decode(stream, piece)));
    for (const InboundEvent& event : events) {
        require(event.payload.size() <= kLimit);
        if (event.kind != InboundEvent::Kind::Packet) continue;
        const std::string framed = debuglink::encodePacket(event.payload);
        const std::vector<InboundEvent> again = decode(framed, framed.size());
        require(again.size() == 1 && again[0].kind == InboundEvent::Kind::Packet &&
                again[0].payload == event.payload);
    }
    const std::span<const std::uint8_t> bytes(data, size);
    const auto unescaped = debuglink::unescapeBinary(debuglink::escapeBinary(bytes));
    require(unescaped &&
            std::equal(unescaped->begin(), unescaped->end(), bytes.begin(), bytes.end()));
    debuglink::unescapeBinary({stream.data(), stream.size()});  // any text: bytes or nothing
    return 0;
}
