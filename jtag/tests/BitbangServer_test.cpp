// The server over real sockets on 127.0.0.1, serving the JTAG-DP over a FakeMemory in a thread
// of its own, against clients that behave and clients that do not.
#include "jtag/BitbangServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeMemory.h"
#include "TestClient.h"
#include "jtag/AhbAp.h"
#include "jtag/DebugPort.h"
#include "jtag/JtagDp.h"

namespace jtag {
namespace {

using testing::bitbangRequests;
using testing::TestClient;

// Reset, Shift-DR of IDCODE, 32 bits out, back to Run-Test/Idle.
const std::string kIdcodeTms = std::string("111110100") + std::string(31, '0') + "110";
const std::string kIdcodeTdi(43, '0');
const std::string kIdcodeTdo =
    "111111111"
    "11101110001000000000010111010010"
    "11";

// Serves client after client in a thread and keeps each report.
class ServerThread {
  public:
    ServerThread() : thread_([this] { serve(); }) {}
    ~ServerThread() {
        server_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return server_.port(); }

    // Waits (within a safety limit) until `count` clients have ended; their reports.
    std::vector<ClientReport> waitForReports(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reports_.size() >= count; });
        return reports_;
    }

  private:
    void serve() {
        while (true) {
            const ClientReport report = server_.serveOne(tap_);
            if (report.end == ClientEnd::Stopped) return;
            std::lock_guard lock(mutex_);
            reports_.push_back(report);
            changed_.notify_all();
        }
    }

    testing::FakeMemory memory_;
    AhbAp accessPort_{memory_, testing::FakeMemory::kRomTable};
    DebugPort debugPort_{accessPort_};
    JtagDp tap_{debugPort_};
    BitbangServer server_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ClientReport> reports_;
    std::thread thread_;
};

std::string readIdcode(TestClient& client) {
    client.send(bitbangRequests(kIdcodeTms, kIdcodeTdi));
    return client.receive(kIdcodeTdo.size());
}

TEST(BitbangServer, TakesAnyFreePortWhenGivenZero) {
    BitbangServer first(0);
    BitbangServer second(0);
    EXPECT_NE(first.port(), 0);
    EXPECT_NE(first.port(), second.port());
}

TEST(BitbangServer, ServesTheIdcodeAndEndsOnQuit) {
    ServerThread server;
    TestClient client(server.port());
    EXPECT_EQ(readIdcode(client), kIdcodeTdo);
    client.send("Q");
    const std::vector<ClientReport> reports = server.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].end, ClientEnd::Quit);
}

TEST(BitbangServer, SkipsGarbageAndGoesOn) {
    ServerThread server;
    TestClient client(server.port());
    client.send(std::string("hello\r\n\0\x80\xff", 10));
    EXPECT_EQ(readIdcode(client), kIdcodeTdo);
    client.send("Q");
    const std::vector<ClientReport> reports = server.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].skippedBytes, 10u);
}

TEST(BitbangServer, RefusesASecondClientWhileServingOne) {
    ServerThread server;
    TestClient first(server.port());
    EXPECT_EQ(readIdcode(first), kIdcodeTdo);  // the first is being served
    TestClient second(server.port());
    EXPECT_TRUE(second.closedByServer());
    EXPECT_EQ(readIdcode(first), kIdcodeTdo);  // and the first goes on
    first.send("Q");
    const std::vector<ClientReport> reports = server.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].refusedClients, 1u);
}

TEST(BitbangServer, TakesANewClientAfterOneIsKilledMidScan) {
    ServerThread server;
    {
        TestClient killed(server.port());
        // Into DPACC, then half a CTRL/STAT write that would power the port up.
        const std::string selectDpacc = bitbangRequests(
            "111110"
            "1100"
            "0001"
            "10",
            "000000"
            "0000"
            "0101"
            "00");
        const std::string halfWrite = bitbangRequests(
            "100"
            "0000000000000000000000000000",
            "000"
            "0100000000000000000000000000");
        killed.send(selectDpacc + halfWrite);
        EXPECT_EQ(killed.receive(16 + 31).size(), 16u + 31u);  // all taken before the kill
        killed.abort();
    }
    const std::vector<ClientReport> reports = server.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].end, ClientEnd::Disconnected);

    TestClient next(server.port());
    // The TAP still drives TDO in Shift-DR where the killed client left it, so the first bits of
    // the reset show that register; the IDCODE after it is whole.
    EXPECT_EQ(readIdcode(next).substr(5), kIdcodeTdo.substr(5));
    // The half write never reached Update-DR: CTRL/STAT reads back zero (read, then RDBUFF).
    next.send(
        bitbangRequests("1100"
                        "0001"
                        "10",
                        "0000"
                        "0101"
                        "00"));
    next.receive(10);
    const std::string readCtrlStat = bitbangRequests("100" + std::string(34, '0') + "110",
                                                     "000"
                                                     "110" +
                                                         std::string(32, '0') + "00");
    const std::string readRdBuff = bitbangRequests("100" + std::string(34, '0') + "110",
                                                   "000"
                                                   "111" +
                                                       std::string(32, '0') + "00");
    next.send(readCtrlStat + readRdBuff);
    const std::string answers = next.receive(2 * 40);
    EXPECT_EQ(answers.substr(40),
              "111"
              "010" +
                  std::string(32, '0') + "11");
}

TEST(BitbangServer, StopEndsASession) {
    auto server = std::make_unique<ServerThread>();
    TestClient client(server->port());
    EXPECT_EQ(readIdcode(client), kIdcodeTdo);
    server.reset();  // stops and joins; a hang here would fail the run on its time limit
    EXPECT_TRUE(client.closedByServer());
}

}  // namespace
}  // namespace jtag
