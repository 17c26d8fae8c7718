/*
 * Checks the framing, the stream decoder and the hex helpers against literal strings. A
 * PacketDecoder appends events to the caller's vector in stream order and keeps an unfinished
 * packet between feed calls, so some tests hold one decoder across reads while others use a fresh
 * one for a whole stream.
 */
#include "debuglink/packet_codec.hpp"

#include <gtest/gtest.h>

#include "debuglink/hex.hpp"

namespace debuglink {
namespace {

using Kind = InboundEvent::Kind;

std::vector<InboundEvent> decodeAll(std::string_view bytes, std::size_t limit = 64) {
    PacketDecoder decoder(limit);
    std::vector<InboundEvent> events;
    decoder.feed(bytes, events);
    return events;
}

TEST(PacketCodec, FramesWithModulo256Checksum) {
    // The checksum is the sum of the body's bytes modulo 256 in two lowercase hex digits: 'O' 0x4f
    // + 'K' 0x4b = 0x9a. An empty body sums to 00.
    EXPECT_EQ(encodePacket("OK"), "$OK#9a");
    EXPECT_EQ(encodePacket(""), "$#00");
    EXPECT_EQ(encodePacket("g"), "$g#67");
}

TEST(PacketCodec, EscapesFramingBytesAndRunLengthMarker) {
    const std::vector<std::uint8_t> bytes = {'a', '#', '$', '}', '*', 0x00, 0xFF};
    const std::string escaped = escapeBinary(bytes);
    // An escaped byte becomes '}' and the byte XOR 0x20, so '#' 0x23 turns into 0x03 and '}' 0x7d
    // into ']' 0x5d. The explicit length 11 keeps the NUL, which would otherwise end the literal.
    EXPECT_EQ(escaped, std::string("a}\x03}\x04}]}\x0a\x00\xff", 11));
    EXPECT_EQ(unescapeBinary(escaped), bytes);
    EXPECT_FALSE(unescapeBinary("ab}"));  // ends inside an escape
}

TEST(PacketDecoder, SplitsStreamIntoEvents) {
    // The letters between the interrupt byte and the next '$' lie outside a packet and yield no
    // event, hence five events.
    const auto events = decodeAll("+$g#67-\x03garbage$m0,4#fd");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, Kind::Ack);
    EXPECT_EQ(events[1].kind, Kind::Packet);
    EXPECT_EQ(events[1].payload, "g");
    EXPECT_EQ(events[2].kind, Kind::Nak);
    EXPECT_EQ(events[3].kind, Kind::Interrupt);
    EXPECT_EQ(events[4].kind, Kind::Packet);
    EXPECT_EQ(events[4].payload, "m0,4");
}

TEST(PacketDecoder, PacketSplitAcrossReads) {
    PacketDecoder decoder(64);
    std::vector<InboundEvent> events;
    for (char c : std::string_view("$qSupported#37")) {
        EXPECT_TRUE(events.empty());
        decoder.feed(std::span(&c, 1), events);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, "qSupported");
    EXPECT_FALSE(decoder.insidePacket());
}

TEST(PacketDecoder, RejectsBadOrNonHexChecksum) {
    // The right checksum is 67; 76 has its digits swapped, and 6G fails only at the second digit.
    for (std::string_view bytes : {"$g#00", "$g#76", "$g#zz", "$g#6G"}) {
        const auto events = decodeAll(bytes);
        ASSERT_FALSE(events.empty()) << bytes;
        EXPECT_EQ(events[0].kind, Kind::BadChecksum) << bytes;
    }
}

TEST(PacketDecoder, BoundsBodyOfOversizedPacket) {
    const std::string body(1000, 'a');
    const auto events = decodeAll(encodePacket(body) + encodePacket("g"), 16);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Oversized);
    EXPECT_TRUE(events[0].payload.empty());
    EXPECT_EQ(events[1].kind, Kind::Packet);  // the stream goes on cleanly after it
    EXPECT_EQ(events[1].payload, "g");
    // Exactly at the limit is still a packet.
    const auto atLimit = decodeAll(encodePacket(std::string(16, 'b')), 16);
    ASSERT_EQ(atLimit.size(), 1u);
    EXPECT_EQ(atLimit[0].kind, Kind::Packet);
}

TEST(PacketDecoder, StartMarkInsideBodyRestartsPacket) {
    // The second '$' drops "m0,4" without an event, so a client that gave up halfway can simply
    // start again.
    const auto events = decodeAll("$m0,4$g#67");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, "g");
}

TEST(PacketDecoder, ReportsCutOffPacket) {
    PacketDecoder decoder(64);
    std::vector<InboundEvent> events;
    // Without '#' the packet stays pending; insidePacket() is how a caller tells this from an idle
    // stream.
    decoder.feed(std::string_view("$m2000"), events);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(decoder.insidePacket());
}

TEST(Hex, NumbersAndBytes) {
    EXPECT_EQ(parseHexNumber("20000000"), 0x20000000u);
    EXPECT_EQ(parseHexNumber("FFffFFff", 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_FALSE(parseHexNumber("100000000", 0xFFFFFFFF));  // one past the limit
    EXPECT_FALSE(parseHexNumber("ffffffffffffffffff"));     // past 64 bits
    EXPECT_FALSE(parseHexNumber(""));
    EXPECT_FALSE(parseHexNumber("-1"));
    EXPECT_FALSE(parseHexNumber("0x10"));
    EXPECT_EQ(formatHexNumber(0xE, 2), "0e");
    EXPECT_EQ(formatHexNumber(0x12345), "12345");
    // The first pair of digits is the lowest byte, so 78 56 34 12 reads as 0x12345678; six digits
    // cannot fill four bytes and are refused.
    EXPECT_EQ(decodeHexLittleEndian("78563412", 4), 0x12345678u);
    EXPECT_FALSE(decodeHexLittleEndian("785634", 4));
    EXPECT_FALSE(decodeHex("abc"));
    EXPECT_FALSE(decodeHex("zz"));
    std::string out;
    appendHexLittleEndian(out, 0x0102030405060708u, 8);
    EXPECT_EQ(out, "0807060504030201");
}

}  // namespace
}  // namespace debuglink
