// The server over real sockets with the stand-in target: a client that misbehaves gets the
// protocol's answer or a clean close, and the server goes on serving the next client.
#include "debuglink/server.hpp"

#include <gtest/gtest.h>

#include "debuglink/packet_codec.hpp"
#include "fake_target.hpp"
#include "raw_client.hpp"
#include "server_thread.hpp"

namespace debuglink {
namespace {

using testing::FakeTarget;
using testing::RawClient;
using testing::ServerThread;

// Gives each test its own target and server. The target is declared first and so destroyed last,
// after ServerThread's destructor has joined the thread that uses it.
class ServerTest : public ::testing::Test {
  protected:
    // After any abuse the server must still answer a plain question.
    void expectServerStillAnswers(RawClient& client) {
        const auto stop = client.exchange("?");
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->substr(0, 3), "T05");
    }

    FakeTarget target;
    ServerThread server{target};
};

// Sends all cases over one connection, so a case that upset the server's framing or state would
// also show in the plain question after it.
TEST_F(ServerTest, AbusedPacketsGetProtocolAnswers) {
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string answer;  // the acknowledgement, then the reply packet if any
    };
    // A '-' means the frame itself was refused, and no reply packet follows. A '+' with an error
    // means the frame was sound but the request was not: the 100000-digit write has a right
    // checksum and gets E02, whereas the 200000-byte body with a wrong one gets only '-'. An
    // interrupt byte while halted adds nothing to the answer.
    const std::vector<Case> cases = {
        {"bad checksum", "$g#00", "-"},
        {"checksum not hex", "$m0,4#zz", "-"},
        {"unknown packet", encodePacket("qNoSuchThing"), "+$#00"},
        {"empty packet", encodePacket(""), "+$#00"},
        {"huge read length", encodePacket("m20000000,ffffffff"), "+" + encodePacket("E02")},
        {"read outside memory", encodePacket("m40000000,4"), "+" + encodePacket("E0e")},
        {"write outside memory", encodePacket("M50000000,1:ff"), "+" + encodePacket("E0e")},
        {"read past the address space", encodePacket("mffffffff,2"), "+" + encodePacket("E0e")},
        {"malformed read", encodePacket("m,"), "+" + encodePacket("E01")},
        {"packet longer than the limit", encodePacket("M20000000,4:" + std::string(100000, '0')),
         "+" + encodePacket("E02")},
        {"huge body with a bad checksum", "$" + std::string(200000, 'a') + "#00", "-"},
        {"noise before a packet", "hello\x01\x02" + encodePacket("qC"), "+" + encodePacket("QC1")},
        {"interrupt while halted", "\x03" + encodePacket("qC"), "+" + encodePacket("QC1")},
    };
    RawClient client(server.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        client.sendRaw(c.bytes);
        std::string answer;
        const auto ack = client.readAck();
        ASSERT_TRUE(ack);
        answer.push_back(*ack);
        // After '-' no packet is due, and waiting for one would run into the client's time limit.
        if (*ack == '+') {
            const auto packet = client.readPacket();
            ASSERT_TRUE(packet);
            answer += encodePacket(*packet);
        }
        EXPECT_EQ(answer, c.answer);
        expectServerStillAnswers(client);
    }
}

TEST_F(ServerTest, NakGetsTheLastReplyAgain) {
    RawClient client(server.port());
    const auto first = client.exchange("m0,4");
    ASSERT_TRUE(first);
    // The server must keep its last reply after sending it, because a '-' asks for the same packet
    // again and carries no request of its own.
    client.sendRaw("-");
    EXPECT_EQ(client.readPacket(), first);
}

TEST_F(ServerTest, DisconnectsEndSessionsCleanlyAndNextClientIsServed) {
    struct Case {
        std::string_view name;
        std::string lastWords;  // sent just before the client closes
    };
    // The first three cut a packet at different points: in the body, before the checksum and
    // between its digits. The last closes with replies still in the client's receive buffer, which
    // can reach the server as a connection reset rather than an ordinary end of stream.
    const std::vector<Case> cases = {
        {"mid-packet body", "$m20000000,"},
        {"before checksum", "$qSupported#"},
        {"between checksum digits", "$g#6"},
        {"while the target runs", encodePacket("c")},
        {"with replies unread", encodePacket("g") + encodePacket("g") + encodePacket("g")},
    };
    std::size_t ended = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        {
            // The inner scope makes the destructor close the socket right after the send, before
            // the wait below.
            RawClient client(server.port());
            client.sendRaw(c.lastWords);
        }
        // The list of ends grows over the whole test, so the wait is for the running total and the
        // newest entry belongs to this case.
        const auto ends = server.waitForEnds(++ended);
        ASSERT_EQ(ends.size(), ended);
        EXPECT_EQ(ends.back(), SessionEnd::Disconnected);
    }
    RawClient next(server.port());
    expectServerStillAnswers(next);
}

TEST_F(ServerTest, DetachAndKillEndSessions) {
    {
        RawClient client(server.port());
        EXPECT_EQ(client.exchange("Z0,104,2"), "OK");
        EXPECT_EQ(target.pointsInserted(), 1u);
        EXPECT_EQ(client.exchange("D"), "OK");
        EXPECT_TRUE(client.readUntilClosed().empty());
    }
    EXPECT_EQ(server.waitForEnds(1).back(), SessionEnd::Detached);
    EXPECT_EQ(target.pointsInserted(), 0u);  // a board left running must not stop on them
    {
        RawClient client(server.port());
        // A kill is acknowledged but has no reply packet, so the test reads the '+' and then
        // expects the close with no further bytes.
        client.sendPacket("k");
        EXPECT_EQ(client.readAck(), '+');
        EXPECT_TRUE(client.readUntilClosed().empty());
    }
    EXPECT_EQ(server.waitForEnds(2).back(), SessionEnd::Killed);
}

TEST_F(ServerTest, InterruptByteHaltsRunningTargetAndTimeThenStandsStill) {
    RawClient client(server.port());
    // A continue gets its '+' at once but its reply only when the target stops, so exchange would
    // block here.
    client.sendPacket("c");
    EXPECT_EQ(client.readAck(), '+');
    // Let it run for a few slices, seen from here through the target's own counter.
    ASSERT_TRUE(testing::eventually([&] { return target.resumeCalls() >= 3; }));
    client.sendRaw("\x03");
    const auto stop = client.readPacket();
    ASSERT_TRUE(stop);
    // T02 is a stop with signal 2, SIGINT, which sets it apart from the T05 of a breakpoint or
    // step.
    EXPECT_EQ(stop->substr(0, 3), "T02");
    const std::uint64_t halted = target.executed();
    EXPECT_GT(halted, 0u);
    // Twenty round trips give a target that was still running time to advance its counter, which
    // must not move.
    for (int k = 0; k < 20; ++k) ASSERT_TRUE(client.exchange("g"));
    EXPECT_EQ(target.executed(), halted);
}

TEST_F(ServerTest, InterruptRightBehindContinueInOneWrite) {
    RawClient client(server.port());
    // Both may arrive in a single read. The interrupt must then stop the run just requested, not
    // be ignored as it is while the target is halted.
    client.sendRaw(encodePacket("c") + "\x03");
    EXPECT_EQ(client.readAck(), '+');
    const auto stop = client.readPacket();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->substr(0, 3), "T02");
}

// A client that asks for error text and one that does not, each with a server of its own: a
// second client on one server could arrive while the first one's session is still answering.
class FloodWhileRunning : public ServerTest, public ::testing::WithParamInterface<bool> {};

// Floods a running target with requests and accounts for all of them. The replies come in three
// phases that the loops tell apart by content: refusals, the stop, then register dumps for those
// that waited. readPacket skips the acknowledgements in between.
TEST_P(FloodWhileRunning, PacketsAreEachAnsweredOrRefused) {
    const bool errorText = GetParam();
    {
        RawClient client(server.port());
        // Announcing this feature changes a refusal from the bare code E05 to text after "E.".
        if (errorText) client.exchange("qSupported:error-message+");
        client.sendPacket("c");
        EXPECT_EQ(client.readAck(), '+');
        constexpr std::size_t kFlood = 5000;
        std::string flood;
        for (std::size_t k = 0; k < kFlood; ++k) flood += encodePacket("g");
        // The flood is 5000 packets of 5 bytes, 25000 bytes in all, written before any reply is
        // read.
        client.sendRaw(flood);
        client.sendRaw("\x03");
        // Those that find no room to wait are refused at once, before the stop.
        std::size_t refused = 0;
        std::optional<std::string> reply;
        const std::string busy = errorText ? "E.the target is running and 64 packets already "
                                             "wait for it to stop"
                                           : "E05";
        while ((reply = client.readPacket()) && *reply == busy) ++refused;
        // The loop above ends on the first packet that is not a refusal, or on a close; this tells
        // the two apart.
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->substr(0, 3), "T02");
        // The rest are answered after it, then the question asked after the stop.
        client.sendPacket("qAttached");
        // A register dump is longer than 100 characters, while the answer to qAttached is just
        // "1", so that short reply marks the end of the queue without a timeout.
        std::size_t answered = 0;
        while ((reply = client.readPacket()) && reply->size() > 100) ++answered;
        EXPECT_EQ(reply, "1");
        EXPECT_GT(answered, 0u);
        EXPECT_LE(answered, 64u);
        // The split depends on timing, but the sum must not: with 64 answered, 4936 were refused.
        EXPECT_EQ(refused + answered, kFlood);
    }
}

INSTANTIATE_TEST_SUITE_P(ServerTest, FloodWhileRunning, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("WithErrorText")
                                                : std::string("WithErrorCodes");
                         });

TEST_F(ServerTest, BreakpointsAndWatchpointsStopTheRun) {
    RawClient client(server.port());
    // A stub may name swbreak and hwbreak as stop reasons only to a client that has announced
    // them.
    client.exchange("qSupported:swbreak+;hwbreak+");
    struct Case {
        std::string insert;
        std::string_view stopPart;
    };
    for (const Case& c : std::vector<Case>{
             {"Z0,108,2", "swbreak:;"},
             {"Z1,10c,2", "hwbreak:;"},
             {"Z2,20000100,4", "watch:20000100;"},
             {"Z3,20000200,4", "rwatch:20000200;"},
             {"Z4,20000100,1", "awatch:20000100;"},
         }) {
        SCOPED_TRACE(c.insert);
        ASSERT_EQ(client.exchange(c.insert), "OK");
        client.sendPacket("c");
        ASSERT_EQ(client.readAck(), '+');
        const auto stop = client.readPacket();
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->substr(0, 3), "T05");
        EXPECT_NE(stop->find(c.stopPart), std::string::npos) << *stop;
        std::string remove = c.insert;
        // Insert and remove differ only in the first letter, so "Z0,108,2" becomes "z0,108,2".
        // Without the removal this point could stop the next case's run.
        remove[0] = 'z';
        ASSERT_EQ(client.exchange(remove), "OK");
    }
}

TEST_F(ServerTest, SingleStepReportsTrap) {
    RawClient client(server.port());
    // Register 0f is number 15, printed in target byte order: 00010000 is 0x100, and after the
    // step 02010000 is 0x102, two bytes further on.
    EXPECT_EQ(client.exchange("p0f"), "00010000");
    client.sendPacket("s");
    EXPECT_EQ(client.readAck(), '+');
    const auto stop = client.readPacket();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->substr(0, 3), "T05");
    EXPECT_EQ(client.exchange("p0f"), "02010000");
    EXPECT_EQ(target.executed(), 1u);
}

TEST_F(ServerTest, TargetFaultReachesClientAsConsoleLineAndSignal) {
    RawClient client(server.port());
    // Resumes at address 0x200. The console packet, marked by a leading 'O', must come before the
    // stop, T0b, which is signal 11, SIGSEGV.
    client.sendPacket("c200");
    EXPECT_EQ(client.readAck(), '+');
    const auto console = client.readPacket();
    ASSERT_TRUE(console);
    EXPECT_EQ(console->front(), 'O');
    const auto stop = client.readPacket();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->substr(0, 3), "T0b");
}

TEST_F(ServerTest, SecondClientIsRefusedWhileFirstIsServed) {
    RawClient first(server.port());
    // A full question and answer proves that the first session is being served before the second
    // client connects.
    expectServerStillAnswers(first);
    RawClient second(server.port());
    EXPECT_TRUE(second.readUntilClosed().empty());
    expectServerStillAnswers(first);
}

TEST_F(ServerTest, StopEndsSessionWithIdleClient) {
    RawClient client(server.port());
    expectServerStillAnswers(client);
    EXPECT_TRUE(server.stopAndJoin());
}

TEST_F(ServerTest, StopEndsSessionWithClientThatNeverReads) {
    RawClient client(server.port());
    // Each request asks for 16 KB of reply: far more than the socket buffers hold, so the
    // server ends up blocked on sending.
    std::string flood;
    // Each request reads 0x2000 = 8192 bytes, two hex digits per byte, so 2000 of them ask for
    // about 32 MB while the requests themselves take 22000 bytes.
    for (int k = 0; k < 2000; ++k) flood += encodePacket("m0,2000");
    client.sendRaw(flood);
    EXPECT_TRUE(server.stopAndJoin());
}

TEST_F(ServerTest, StopEndsSessionWhileTargetRuns) {
    RawClient client(server.port());
    client.sendPacket("c");
    EXPECT_EQ(client.readAck(), '+');
    // Waiting for a second resume makes sure that the stop arrives in the middle of a run, not
    // before it has begun.
    ASSERT_TRUE(testing::eventually([&] { return target.resumeCalls() >= 2; }));
    EXPECT_TRUE(server.stopAndJoin());
}

}  // namespace
}  // namespace debuglink
