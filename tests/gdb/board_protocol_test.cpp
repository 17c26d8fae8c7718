// The board behind the server, driven packet by packet: interrupting a run, time standing still
// while halted, and memory a debugger can and cannot reach.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "board/Board.h"
#include "debuglink/hex.hpp"
#include "pulseboard/BoardTarget.h"
#include "raw_client.hpp"
#include "server_thread.hpp"

namespace debuglink {
namespace {

using testing::RawClient;

class BoardProtocol : public ::testing::Test {
  protected:
    std::optional<std::string> monitor(RawClient& client, std::string_view command) {
        std::string hex;
        appendHex(hex, {reinterpret_cast<const std::uint8_t*>(command.data()), command.size()});
        const auto reply = client.exchange("qRcmd," + hex);
        if (!reply) return std::nullopt;
        const auto text = decodeHex(*reply);
        if (!text) return std::nullopt;
        return std::string(text->begin(), text->end());
    }

    board::Board board_{PULSETACH_ELF};
    pulseboard::BoardTarget target_{board_};
    testing::ServerThread server_{target_};
};

TEST_F(BoardProtocol, InterruptHaltsRunningBoardAndTimeStandsStillWhileHalted) {
    RawClient client(server_.port());
    auto cycles = [&] {
        const auto text = monitor(client, "time");
        return text ? std::stoull(text->substr(text->find(' ') + 1)) : ~0ull;
    };
    std::vector<unsigned long long> halted = {cycles()};
    EXPECT_EQ(halted.back(), 0u);  // attached at reset
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        client.sendPacket("c");
        ASSERT_EQ(client.readAck(), '+');
        // However long this takes, the board runs at least one slice before it looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client.sendRaw("\x03");
        const auto stop = client.readPacket();
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->substr(0, 3), "T02");
        halted.push_back(cycles());
        EXPECT_GE(halted.back(), halted[halted.size() - 2] + pulseboard::BoardTarget::kSliceCycles);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(cycles(), halted.back());  // halted, simulated time stands still
    }
    client.sendPacket("D");
    client.readUntilClosed();
    server_.waitForEnds(1);
    EXPECT_FALSE(board_.error()) << board_.error()->message;
}

// The PC a stop reply carries ("...;0f:PCPCPCPC;..."), or nothing.
std::optional<std::uint32_t> stopPc(const std::string& reply) {
    const auto at = reply.find(";0f:");
    if (at == std::string::npos) return std::nullopt;
    const auto value = decodeHexLittleEndian(std::string_view(reply).substr(at + 4, 8), 4);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

TEST_F(BoardProtocol, BreakpointGivenWithAndWithoutTheThumbBitSurvivesRemovingTheOther) {
    const std::uint32_t handler = board_.image().symbol("interrupto").address & ~1u;
    const std::string plain = formatHexNumber(handler);
    const std::string thumb = formatHexNumber(handler | 1u);
    struct Case {
        std::string kind;  // 0 software, 1 hardware
        std::string kept;
        std::string removed;
        std::string_view stopKind;
    };
    std::size_t sessions = 0;
    for (const Case& c : std::vector<Case>{{"0", plain, thumb, "swbreak:;"},
                                           {"0", thumb, plain, "swbreak:;"},
                                           {"1", plain, thumb, "hwbreak:;"}}) {
        SCOPED_TRACE("Z" + c.kind + " kept " + c.kept);
        board_.reset();
        RawClient client(server_.port());
        client.exchange("qSupported:swbreak+;hwbreak+");
        EXPECT_EQ(client.exchange("Z" + c.kind + "," + c.kept + ",2"), "OK");
        EXPECT_EQ(client.exchange("Z" + c.kind + "," + c.removed + ",2"), "OK");
        EXPECT_EQ(client.exchange("z" + c.kind + "," + c.removed + ",2"), "OK");
        const auto stop = client.exchange("c");
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->substr(0, 3), "T05") << *stop;
        EXPECT_EQ(stopPc(*stop), handler) << *stop;
        EXPECT_NE(stop->find(c.stopKind), std::string::npos) << *stop;
        client.sendPacket("D");
        client.readUntilClosed();
        server_.waitForEnds(++sessions);  // the board is the test's again
    }
    EXPECT_FALSE(board_.error()) << board_.error()->message;
}

TEST_F(BoardProtocol, MemoryReachableAsDebuggerSeesIt) {
    RawClient client(server_.port());
    struct Case {
        std::string request;
        std::string reply;
    };
    for (const Case& c : std::vector<Case>{
             {"m0,4", "00000120"},          // vector table entry 0: the initial stack pointer
             {"m30000000,4", "E0e"},        // nothing there
             {"m1fffffff,2", "E0e"},        // straddles the start of RAM
             {"M40000,4:00000000", "E0e"},  // past the end of flash
             // At reset: timer 0 control and CC0 control, a byte of CCR0, ports 1 and 2 output.
             {"m40000000,4", "00000000"},
             {"m40000013,1", "00"},
             {"m40004c02,2", "0000"},
         }) {
        EXPECT_EQ(client.exchange(c.request), c.reply) << c.request;
    }
    // The board's reason for a refusal reaches a client that reads error text.
    client.exchange("qSupported:error-message+");
    EXPECT_EQ(client.exchange("m40000022,2"),
              "E.cannot read 2 bytes at 0x40000022: no timer 0 register at this address");
    EXPECT_EQ(client.exchange("M40004c00,1:00"),
              "E.cannot write 1 byte at 0x40004c00: the ports P1 input register is read-only");
    // RAM written through the link is what the board reads.
    const auto z = board_.image().symbol("z").address;
    EXPECT_EQ(client.exchange("M" + formatHexNumber(z) + ",4:70110100"), "OK");
    client.sendPacket("D");
    client.readUntilClosed();
    server_.waitForEnds(1);
    EXPECT_EQ(board_.read<std::uint32_t>("z"), 70000u);
}

}  // namespace
}  // namespace debuglink
