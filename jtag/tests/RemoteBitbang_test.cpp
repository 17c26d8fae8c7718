#include "jtag/RemoteBitbang.h"

#include <gtest/gtest.h>

#include <string>

namespace jtag {
namespace {

// Writes down every pin change as text: "d<tck><tms><tdi>" for drive, "r<trst><srst>" for reset,
// and answers reads with the TDO levels it is given, in turn.
class RecordingPins final : public JtagPins {
  public:
    explicit RecordingPins(std::string tdoLevels = "") : tdoLevels_(std::move(tdoLevels)) {}
    void drive(bool tck, bool tms, bool tdi) override {
        log += 'd';
        log += tck ? '1' : '0';
        log += tms ? '1' : '0';
        log += tdi ? '1' : '0';
        log += ' ';
    }
    bool tdo() override {
        log += "R ";
        // Once the given levels run out, reads return low; the size test comes first, so next_
        // never passes the end.
        return next_ < tdoLevels_.size() && tdoLevels_[next_++] == '1';
    }
    void reset(bool trst, bool srst) override {
        log += 'r';
        log += trst ? '1' : '0';
        log += srst ? '1' : '0';
        log += ' ';
    }
    std::string log;

  private:
    std::string tdoLevels_;
    std::size_t next_ = 0;
};

struct RequestCase {
    const char* requests;
    const char* pins;
};

// The digits carry the levels as a binary number, TCK 4, TMS 2 and TDI 1, so "6" gives d110. The
// letters r to u count through TRST and SRST the same way. Blink requests leave the log empty.
TEST(RemoteBitbang, EachRequestByteMovesThePins) {
    const RequestCase cases[] = {
        {"0", "d000 "}, {"1", "d001 "}, {"2", "d010 "}, {"3", "d011 "}, {"4", "d100 "},
        {"5", "d101 "}, {"6", "d110 "}, {"7", "d111 "}, {"r", "r00 "},  {"s", "r01 "},
        {"t", "r10 "},  {"u", "r11 "},  {"R", "R "},    {"Bb", ""},
    };
    for (const RequestCase& c : cases) {
        // Fresh pins and decoder for each case, so no log text or skip count carries over.
        RecordingPins pins;
        RemoteBitbang decoder(pins);
        std::string replies;
        EXPECT_TRUE(decoder.decode(c.requests, replies)) << c.requests;
        EXPECT_EQ(pins.log, c.pins) << c.requests;
        EXPECT_EQ(decoder.skippedBytes(), 0u) << c.requests;
    }
}

TEST(RemoteBitbang, ReadsAnswerTdoInOrder) {
    RecordingPins pins("1101");
    RemoteBitbang decoder(pins);
    std::string replies;
    decoder.decode("R4R", replies);
    // A second call on the same string shows that replies are appended: "R4R" yields 11 and "RR"
    // adds 01.
    decoder.decode("RR", replies);
    EXPECT_EQ(replies, "1101");
    EXPECT_EQ(pins.log, "R d100 R R R ");
}

TEST(RemoteBitbang, BlinkIsRemembered) {
    RecordingPins pins;
    RemoteBitbang decoder(pins);
    std::string replies;
    decoder.decode("B", replies);
    EXPECT_TRUE(decoder.blinking());
    decoder.decode("b", replies);
    EXPECT_FALSE(decoder.blinking());
}

TEST(RemoteBitbang, BytesOutsideTheProtocolAreSkippedAndCounted) {
    RecordingPins pins("1");
    RemoteBitbang decoder(pins);
    std::string replies;
    // The explicit length 8 keeps the embedded NUL, which would otherwise end the literal. Those
    // eight bytes plus v and q make the ten skipped; only R is a request, and lowercase q does not
    // quit.
    const std::string garbage = std::string("x8\n 9A\0\xff", 8) + "Rvq";
    EXPECT_TRUE(decoder.decode(garbage, replies));
    EXPECT_EQ(replies, "1");
    EXPECT_EQ(pins.log, "R ");
    EXPECT_EQ(decoder.skippedBytes(), 10u);
}

TEST(RemoteBitbang, QuitStopsDecoding) {
    RecordingPins pins;
    RemoteBitbang decoder(pins);
    std::string replies;
    EXPECT_FALSE(decoder.decode("1Q5R", replies));
    EXPECT_TRUE(decoder.quit());
    EXPECT_EQ(pins.log, "d001 ");
    // Quit outlasts the call that met it: the 5 and R after Q were dropped, and a later R gets no
    // reply either.
    EXPECT_FALSE(decoder.decode("R", replies));
    EXPECT_EQ(replies, "");
}

}  // namespace
}  // namespace jtag
