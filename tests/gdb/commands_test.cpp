// The command layer against the stand-in target, without sockets: replies to each packet.
#include "debuglink/commands.hpp"

#include <gtest/gtest.h>

#include "debuglink/hex.hpp"
#include "debuglink/packet_codec.hpp"
#include "debuglink/registers.hpp"
#include "fake_target.hpp"

namespace debuglink {
namespace {

using testing::FakeTarget;

// Each test gets a new target and handler, so nothing agreed or inserted in one test reaches the
// next. Within a test the handler does keep state between packets, such as the features the client
// announced.
class Commands : public ::testing::Test {
  protected:
    // Takes the bare packet content, without the framing and checksum of the wire. The check on
    // the kind does not end the test, so a resume or detach packet passed here fails but still
    // returns its reply text.
    std::string reply(std::string_view packet) {
        const Outcome outcome = handler.handle(packet);
        EXPECT_EQ(outcome.kind, Outcome::Kind::Reply) << packet;
        return outcome.reply;
    }
    // Sends the command as the hex digits qRcmd expects and decodes the hex answer. A reply that
    // does not decode turns into a marker text, so the comparison in the test fails and shows it.
    std::string monitorText(std::string_view command) {
        std::string hex;
        appendHex(hex, {reinterpret_cast<const std::uint8_t*>(command.data()), command.size()});
        const auto text = decodeHex(reply("qRcmd," + hex));
        return text ? std::string(text->begin(), text->end()) : std::string("(not hex)");
    }

    // Has to stay above handler, which is built from it: members are initialised in the order of
    // their declaration.
    FakeTarget target;
    CommandHandler handler{target};
};

TEST_F(Commands, AdvertisesPacketSizeAndFeatures) {
    const std::string features =
        reply("qSupported:multiprocess+;swbreak+;hwbreak+;xmlRegisters=i386");
    // The size is in hex, so 4000 means 16384.
    EXPECT_NE(features.find("PacketSize=4000"), std::string::npos);
    EXPECT_NE(features.find("qXfer:features:read+"), std::string::npos);
}

// Reads the document in pieces of up to 0x100 = 256 bytes. The first character of each reply is a
// marker: m when more follows, l for the last piece.
TEST_F(Commands, TargetDescriptionReadInChunksEqualsWholeDocument) {
    std::string document;
    for (std::size_t offset = 0;;) {
        const std::string chunk =
            reply("qXfer:features:read:target.xml:" + formatHexNumber(offset) + ",100");
        ASSERT_FALSE(chunk.empty());
        const auto data = unescapeBinary(std::string_view(chunk).substr(1));
        ASSERT_TRUE(data);
        document.append(data->begin(), data->end());
        // Advances by the decoded size, because escaping can make the chunk longer than the
        // document bytes it carries.
        offset += data->size();
        if (chunk.front() == 'l') break;
        ASSERT_EQ(chunk.front(), 'm');
    }
    EXPECT_EQ(document, targetDescriptionXml());
    EXPECT_EQ(reply("qXfer:features:read:other.xml:0,100"), "E00");
}

TEST_F(Commands, TargetDescriptionNamesMProfileFpuAndSystemRegisters) {
    const std::string& xml = targetDescriptionXml();
    for (std::string_view wanted :
         {"org.gnu.gdb.arm.m-profile", "org.gnu.gdb.arm.vfp", "org.gnu.gdb.arm.m-system",
          "name=\"xpsr\"", "name=\"d15\" bitsize=\"64\"", "name=\"fpscr\"", "name=\"msp\"",
          "name=\"psp\"", "name=\"primask\"", "name=\"basepri\"", "name=\"faultmask\"",
          "name=\"control\""}) {
        EXPECT_NE(xml.find(wanted), std::string::npos) << wanted;
    }
}

// The 24 four-byte and 16 eight-byte registers make 96 + 128 = 224 bytes, or 448 hex digits.
// Register numbers in p and P are hex too: 11 is register 17, and 22 is register 34.
TEST_F(Commands, RegistersReadAndWrittenInTargetByteOrder) {
    // r0..r12, sp, lr, pc, xpsr, fpscr and six system registers of 4 bytes; d0..d15 of 8.
    EXPECT_EQ(reply("g").size(), 2u * (4 * 24 + 8 * 16));
    // The PC after a reset is 0x100, which reads 00010000 with its lowest byte first.
    EXPECT_EQ(reply("p" + formatHexNumber(reg::kPc)), "00010000");
    EXPECT_EQ(reply("P11=0000803f00000040"), "OK");  // d0 = s1:s0 = 2.0f:1.0f
    // 1.0f is 0x3F800000 and travels as 0000803f; it came first, so it is the low half of the
    // double register.
    EXPECT_EQ(target.readRegister(reg::kD0), 0x400000003F800000u);
    EXPECT_EQ(reply("p11"), "0000803f00000040");
    EXPECT_EQ(reply("P22=12345678"), "OK");  // msp
    EXPECT_EQ(target.readRegister(reg::kMsp), 0x78563412u);

    // G needs the values of all registers at once, so the test edits a full g reply. The first
    // eight digits are r0, and efbeadde is 0xDEADBEEF with its lowest byte first.
    std::string all = reply("g");
    all.replace(0, 8, "efbeadde");  // r0
    EXPECT_EQ(reply("G" + all), "OK");
    EXPECT_EQ(target.readRegister(0), 0xDEADBEEFu);
}

TEST_F(Commands, MemoryReadWriteInHexAndBinary) {
    EXPECT_EQ(reply("M20000000,4:01020304"), "OK");
    EXPECT_EQ(reply("m20000000,4"), "01020304");
    // These four bytes have a meaning of their own in the protocol, so they show whether the
    // escapes are undone. The length 4 in the packet counts bytes after unescaping, and the hex
    // read shows what was stored.
    const std::vector<std::uint8_t> data = {'#', '$', '}', '*'};
    EXPECT_EQ(reply("X20000010,4:" + escapeBinary(data)), "OK");
    EXPECT_EQ(reply("m20000010,4"), "23247d2a");
    EXPECT_EQ(reply("X20000010,0:"), "OK");  // the client's probe for binary writes
}

TEST_F(Commands, ChecksumOfMemoryMatchesClientAlgorithm) {
    // CRC-32 with the client's parameters gives 0x0376E6E7 for "123456789".
    EXPECT_EQ(reply("M20000000,9:313233343536373839"), "OK");
    EXPECT_EQ(reply("qCRC:20000000,9"), "C0376e6e7");
}

// The replies fall into groups: E01 for a malformed packet, E02 for too long a read, E03 for a bad
// register number, E04 for an unknown thread and E0e for refused memory. An empty reply tells the
// client that the packet is not supported.
TEST_F(Commands, ErrorsAndUnsupportedPackets) {
    struct Case {
        std::string_view packet;
        std::string_view reply;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"m30000000,4", "E0e"},         // nothing there
             {"m2000fffe,4", "E0e"},         // runs off the end of RAM
             {"mfffffffe,4", "E0e"},         // runs off the end of the address space
             {"m20000000,ffffffff", "E02"},  // larger than a reply can carry
             {"m20000000,0", "E01"},
             {"mzz,4", "E01"},
             {"m20000000", "E01"},
             {"m1ffffffff,4", "E01"},      // address wider than 32 bits
             {"M20000000,4:0102", "E01"},  // fewer bytes than announced
             {"M20000000,2:0g0h", "E01"},
             {"M30000000,1:00", "E0e"},
             {"X20000000,2:}", "E01"},  // ends inside an escape
             {"p28", "E03"},            // one past the last register
             {"pzz", "E03"},
             {"P0=1234", "E01"},       // too short for a 32-bit register
             {"P11=00000000", "E01"},  // too short for a double register
             {"Gabcd", "E01"},
             {"Z9,100,2", ""},  // unknown kind of point
             {"Z0;100", "E01"},
             {"Z2,20000000,0", "E01"},       // watch nothing
             {"Z2,20000000,100000", "E01"},  // wider than a comparator can watch
             {"Hg2", "E04"},                 // no such thread
             {"T2", "E04"},
             {"qFooBar", ""},
             {"vMustReplyEmpty", ""},
             {"QStartNoAckMode", ""},
             {"!", ""},
             {"C", "E01"},  // signal number missing
             {"vCont;x", "E01"},
             {"vCont;c:2", "E04"},
         }) {
        EXPECT_EQ(reply(c.packet), c.reply) << c.packet;
    }
}

// The signal of C and S, alone or as a vCont action, is a number up to 0xff or the packet is
// refused: the two forms agree.
TEST_F(Commands, ResumeWithASignalTakesOnlyASignalNumber) {
    struct Case {
        const char* signal;
        bool accepted;
    };
    for (const Case c :
         {Case{"05", true}, Case{"ff", true}, Case{"5", true}, Case{"xx", false}, Case{"", false},
          Case{"100", false}, Case{"-1", false}, Case{"0g", false}}) {
        for (const char* action : {"C", "S"}) {
            const Outcome::Kind resumed =
                *action == 'C' ? Outcome::Kind::Continue : Outcome::Kind::Step;
            for (const std::string& packet :
                 {std::string(action) + c.signal, "vCont;" + std::string(action) + c.signal,
                  "vCont;" + std::string(action) + c.signal + ":1"}) {
                const Outcome outcome = handler.handle(packet);
                if (c.accepted) {
                    EXPECT_EQ(outcome.kind, resumed) << packet;
                } else {
                    EXPECT_EQ(outcome.kind, Outcome::Kind::Reply) << packet;
                    EXPECT_EQ(outcome.reply, "E01") << packet;
                }
            }
        }
    }
    EXPECT_EQ(reply("vCont;"), "E01");
}

TEST_F(Commands, HardwareResourcesRunOut) {
    // The addresses lie two bytes apart from 0x100, so each one takes a comparator of its own, and
    // the first is the one repeated and removed below.
    for (unsigned k = 0; k < FakeTarget::kHardwareBreakpoints; ++k) {
        EXPECT_EQ(reply("Z1," + formatHexNumber(0x100 + 2 * k) + ",2"), "OK");
    }
    EXPECT_EQ(reply("Z1,200,2"), "E05");
    EXPECT_EQ(reply("Z1,100,2"), "OK");  // inserting again what is there is no new comparator
    EXPECT_EQ(target.pointsInserted(), FakeTarget::kHardwareBreakpoints);
    EXPECT_EQ(reply("z1,100,2"), "OK");
    EXPECT_EQ(reply("z1,100,2"), "OK");  // removing twice is harmless
    EXPECT_EQ(reply("Z1,200,2"), "OK");
    handler.removeAllPoints();
    EXPECT_EQ(target.pointsInserted(), 0u);
}

// handle() only picks the action and sets the PC; nothing runs, so the PC still equals the address
// in the packet. In S05;108 the signal number comes first and the address follows the semicolon.
TEST_F(Commands, ResumeCommandsSetPcAndChooseAction) {
    EXPECT_EQ(handler.handle("c").kind, Outcome::Kind::Continue);
    EXPECT_EQ(handler.handle("s").kind, Outcome::Kind::Step);
    EXPECT_EQ(handler.handle("c104").kind, Outcome::Kind::Continue);
    EXPECT_EQ(target.readRegister(reg::kPc), 0x104u);
    EXPECT_EQ(handler.handle("S05;108").kind, Outcome::Kind::Step);
    EXPECT_EQ(target.readRegister(reg::kPc), 0x108u);
    // Thread 1 matches both actions, and the leftmost match counts, so this is a step.
    EXPECT_EQ(handler.handle("vCont;s:1;c").kind, Outcome::Kind::Step);
    EXPECT_EQ(handler.handle("vCont;c").kind, Outcome::Kind::Continue);
    EXPECT_EQ(handler.handle("vCont;C05:1").kind, Outcome::Kind::Continue);
    EXPECT_EQ(reply("vCont?"), "vCont;c;C;s;S");
    EXPECT_EQ(handler.handle("D").kind, Outcome::Kind::Detach);
    EXPECT_EQ(handler.handle("D;1").kind, Outcome::Kind::Detach);
    EXPECT_EQ(handler.handle("k").kind, Outcome::Kind::Kill);
    EXPECT_EQ(handler.handle("vKill;1").kind, Outcome::Kind::Kill);
}

TEST_F(Commands, StopRepliesNameReasonThreadAndExpeditedRegisters) {
    // The swbreak and hwbreak rows below depend on this announcement, while the watch rows do not.
    reply("qSupported:swbreak+;hwbreak+");
    struct Case {
        StopEvent event;
        std::string_view expected;
    };
    // Registers 0d (13, sp) and 0f (15, pc) with their lowest byte first: 0x20001000 and 0x100.
    // The PointKind in the rows without a watch is only a filler and must not show in the reply.
    const std::string regs = "0d:00100020;0f:00010000;thread:1;";
    for (const Case& c : std::initializer_list<Case>{
             {{StopReason::Trap, PointKind::WriteWatch, 0, {}}, ""},
             {{StopReason::SoftwareBreak, PointKind::WriteWatch, 0, {}}, "swbreak:;"},
             {{StopReason::HardwareBreak, PointKind::WriteWatch, 0, {}}, "hwbreak:;"},
             {{StopReason::Watch, PointKind::WriteWatch, 0x20000100, {}}, "watch:20000100;"},
             {{StopReason::Watch, PointKind::ReadWatch, 0x20000200, {}}, "rwatch:20000200;"},
             {{StopReason::Watch, PointKind::AccessWatch, 0x20000200, {}}, "awatch:20000200;"},
         }) {
        const auto packets = handler.stopPackets(c.event);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0], "T05" + regs + std::string(c.expected));
        EXPECT_EQ(reply("?"), packets[0]);  // remembered for the client's next question
    }
    EXPECT_EQ(handler.stopPackets({StopReason::Interrupted, PointKind::WriteWatch, 0, {}})[0],
              "T02" + regs);
    // A fault gives two packets: its text as console output, an O followed by hex, and then the
    // stop reply. The text has to go first, because the stop reply ends the client's wait. Signal
    // 0b is 11, a segmentation fault.
    const auto fault =
        handler.stopPackets({StopReason::Fault, PointKind::WriteWatch, 0, "bad access"});
    ASSERT_EQ(fault.size(), 2u);
    std::string console = "O";
    const std::string line = "bad access\n";
    appendHex(console, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    EXPECT_EQ(fault[0], console);
    EXPECT_EQ(fault[1], "T0b" + regs);
}

TEST_F(Commands, BreakReasonLeftOutForClientThatDidNotAskForIt) {
    // No qSupported was sent to this handler, so the client counts as one that does not know the
    // swbreak field.
    const auto packets =
        handler.stopPackets({StopReason::SoftwareBreak, PointKind::WriteWatch, 0, {}});
    EXPECT_EQ(packets[0].find("swbreak"), std::string::npos);
}

TEST_F(Commands, MonitorCommandsGoToServerThenTarget) {
    EXPECT_NE(monitorText("help").find("reset"), std::string::npos);
    EXPECT_EQ(monitorText("executed"), "0\n");
    EXPECT_NE(monitorText("frobnicate").find("unknown monitor command"), std::string::npos);
    // Moves the PC off the loop start first, so that the reset is visible.
    target.writeRegister(reg::kPc, 0x108);
    EXPECT_NE(monitorText("reset").find("reset"), std::string::npos);
    EXPECT_EQ(target.readRegister(reg::kPc), FakeTarget::kLoopStart);
    EXPECT_EQ(reply("qRcmd,zz"), "E01");
}

TEST_F(Commands, RefusedMemoryAccessKeepsItsReasonForThePersonAtTheClient) {
    EXPECT_EQ(monitorText("why"), "no memory access has been refused\n");
    // A client that did not ask for error text gets the error number, and the reason on asking.
    struct Case {
        std::string_view packet;
        std::string_view reason;
    };
    const Case cases[] = {
        {"m30000000,4", "cannot read 4 bytes at 0x30000000: outside the stand-in's flash and RAM"},
        {"M2000ffff,2:0102",
         "cannot write 2 bytes at 0x2000ffff: outside the stand-in's flash and RAM"},
        {"mfffffffe,4",
         "cannot read 4 bytes at 0xfffffffe: the range runs past the top of the address space"},
        {"qCRC:2000fffe,4",
         "cannot read 4 bytes at 0x2000fffe: outside the stand-in's flash and RAM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reply(c.packet), "E0e") << c.packet;
        EXPECT_EQ(monitorText("why"), std::string(c.reason) + "\n") << c.packet;
    }
    // A read that succeeds does not clear the stored reason, so the last refused case is still the
    // answer.
    EXPECT_EQ(reply("m20000000,1"), "00");
    EXPECT_EQ(monitorText("why"), std::string(cases[3].reason) + "\n") << "kept until the next";
    // A client that reads error text gets the reason in the reply itself.
    reply("qSupported:swbreak+;error-message+");
    // The same packets now bring E. and the text instead of E0e, because the handler has noted
    // error-message+.
    for (const Case& c : cases) EXPECT_EQ(reply(c.packet), "E." + std::string(c.reason));
}

// The only thread is number 1: the list is m1, then l for its end. In the H packets, 0 stands for
// any thread and -1 for all of them, so both are accepted.
TEST_F(Commands, SingleThreadQueries) {
    EXPECT_EQ(reply("qC"), "QC1");
    EXPECT_EQ(reply("qfThreadInfo"), "m1");
    EXPECT_EQ(reply("qsThreadInfo"), "l");
    EXPECT_EQ(reply("qAttached"), "1");
    EXPECT_EQ(reply("qAttached:1"), "1");
    EXPECT_EQ(reply("qSymbol::"), "OK");
    EXPECT_EQ(reply("qOffsets"), "Text=0;Data=0;Bss=0");
    for (std::string_view packet : {"Hg0", "Hg1", "Hg-1", "Hc-1", "Hc0", "T1"}) {
        EXPECT_EQ(reply(packet), "OK") << packet;
    }
}

}  // namespace
}  // namespace debuglink
