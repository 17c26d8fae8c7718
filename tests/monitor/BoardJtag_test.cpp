// The board behind its JTAG port with the real OpenOCD attached through the monitor
// configuration: memory read while the firmware runs follows the stimulus, the port's life
// (time up, stopped) and clients that misbehave.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "JtagRig.h"
#include "TempDir.h"
#include "board/models/ChipLayout.h"
#include "board/models/Timer.h"

namespace monitortest {
namespace {

// Pulse frequencies whose period is a whole number of cycles and whose 2 ms window holds a whole
// number of edges, so every window of a plateau counts the same: one plateau a second.
const std::vector<unsigned> kPlateauHz = {5000, 6000, 8000, 10000, 12000, 15000, 20000};

std::string staircase() {
    std::string profile;
    for (std::size_t k = 0; k < kPlateauHz.size(); ++k) {
        const std::string hz = std::to_string(kPlateauHz[k]);
        if (k > 0)
            profile += "," + std::to_string(k) + ".001:" + hz;
        else
            profile += "0:" + hz;
        profile += "," + std::to_string(k + 1) + ":" + hz;
    }
    return profile;
}

std::set<float> plateauRates() {
    std::set<float> rates;
    for (const unsigned hz : kPlateauHz) rates.insert(rateOf(hz / 500));
    return rates;
}

constexpr int kMaxPolls = 3000;  // a safety limit: a minute of polls
constexpr auto kPollEvery = std::chrono::milliseconds(20);

TEST(BoardJtag, ReadsWhileRunningFollowTheLivePulseRate) {
    qbtest::TempDir dir;
    BoardOnJtag board({"--pulse-profile", staircase()});
    OpenOcd openocd(board.port(), dir.path() / "openocd.log");
    TclClient tcl(openocd.tclPort());
    const std::uint32_t y = symbolAddress("y");
    const std::set<float> plateaus = plateauRates();
    std::vector<float> seen;
    std::set<float> plateausSeen;
    for (int poll = 0; poll < kMaxPolls && plateausSeen.size() < 3; ++poll) {
        seen.push_back(asFloat(tcl.read(y, 32)));
        if (plateaus.contains(seen.back())) plateausSeen.insert(seen.back());
        std::this_thread::sleep_for(kPollEvery);
    }
    EXPECT_GE(plateausSeen.size(), 3u);
    // The rate only climbs: a window across a step counts between the two plateaus.
    for (std::size_t k = 1; k < seen.size(); ++k) {
        EXPECT_LE(seen[k - 1], seen[k]) << "read " << k;
    }
    int status = -1;
    const std::string out = board.stop(&status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(contains(out, "jtag: stopped at")) << out;
    // The summary says what ended the run: the signal, not an end time.
    EXPECT_TRUE(contains(out, "; stopped: signal SIGTERM\n")) << out;
}

TEST(BoardJtag, RegistersAreReadAtTheirWidthWithoutDisturbingTheFirmware) {
    qbtest::TempDir dir;
    BoardOnJtag board({"--pulse-hz", "5000"});
    OpenOcd openocd(board.port(), dir.path() / "openocd.log");
    TclClient tcl(openocd.tclPort());
    // Timer 0's interrupt vector register, which a core's read clears: the debugger's reads must
    // leave every period step to the firmware.
    constexpr std::uint32_t kTimer0InterruptVector =
        board::chip::kTimer0.base + board::Timer::kVector;
    for (int k = 0; k < 200; ++k) tcl.read(kTimer0InterruptVector, 16);
    const std::uint32_t o = symbolAddress("o");
    const std::uint32_t first = tcl.read(o, 32);
    std::uint32_t last = first;
    for (int poll = 0; poll < kMaxPolls && last < first + 3; ++poll) {
        std::this_thread::sleep_for(kPollEvery);
        last = tcl.read(o, 32);
    }
    EXPECT_GE(last, first + 3);
    EXPECT_EQ(asFloat(tcl.read(symbolAddress("y"), 32)), rateOf(10));
    const std::string out = board.stop();
    // Every window of the run made its period step: from the first, one each 2 ms.
    double simulated = 0;
    unsigned long steps = 0;
    double firstStep = 0;
    ASSERT_EQ(
        std::sscanf(out.substr(out.find("\nsimulated")).c_str(), "\nsimulated %lf", &simulated), 1)
        << out;
    ASSERT_EQ(std::sscanf(out.substr(out.find("\nwindows")).c_str(),
                          "\nwindows %lu period steps, the first at %lf", &steps, &firstStep),
              2)
        << out;
    EXPECT_EQ(steps, static_cast<unsigned long>((simulated - firstStep) / 0.002) + 1) << out;
    EXPECT_FALSE(contains(out, "guest error")) << out;
}

struct EndCase {
    std::vector<std::string> args;
    const char* expected;
};

TEST(BoardJtag, EndsWhenItsSecondsAreUpPacedOrNot) {
    const EndCase cases[] = {
        {{"--seconds", "0.5"}, "jtag: time up at 0.500000 s"},
        {{"--unpaced", "--seconds", "3"}, "jtag: time up at 3.000000 s"},
    };
    for (const EndCase& c : cases) {
        BoardOnJtag board(c.args);
        const std::string out = board.process().readAll();
        EXPECT_EQ(board.process().wait(), 0) << out;
        EXPECT_TRUE(contains(out, c.expected)) << out;
        EXPECT_TRUE(contains(out, "stopped: time reached")) << out;
    }
}

// A client of the board's port that sends bytes no probe would, then hangs up.
void sendGarbage(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const char garbage[] = "GET / HTTP/1.0\r\n\r\n\x01\xff";
    ASSERT_GT(::send(fd, garbage, sizeof garbage - 1, MSG_NOSIGNAL), 0);
    ::close(fd);
}

// The value `echo name=[read_memory ...]` printed in `out`.
std::uint32_t echoed(const std::string& out, const std::string& name) {
    const std::size_t at = out.find(name + "=");
    if (at == std::string::npos) throw std::runtime_error("no " + name + " in:\n" + out);
    return static_cast<std::uint32_t>(std::stoul(out.substr(at + name.size() + 1), nullptr, 0));
}

TEST(BoardJtag, KilledMidScanGarbageAndASecondProbeLeaveTheBoardRunning) {
    // Records restart for as long as the start input is held low, so o changes every window.
    BoardOnJtag board({"--pulse-hz", "5000", "--record-start-low", "0:86000"});
    const std::string y = std::to_string(symbolAddress("y"));
    const std::string o = std::to_string(symbolAddress("o"));

    ChildProcess busy(
        openocdArguments(board.port(), 0, {}, {"while 1 {read_memory " + y + " 32 64}"}));
    ASSERT_TRUE(busy.readUntil("tap/device found"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it scan for a while

    ChildProcess second(openocdArguments(board.port(), 0, {}, {"shutdown"}));
    const std::string refused = second.readAll();
    EXPECT_NE(second.wait(), 0) << refused;
    EXPECT_FALSE(contains(refused, "tap/device found")) << refused;

    busy.signal(SIGKILL);
    busy.wait();
    const auto killed = board.process().readUntil("jtag: client disconnected");
    ASSERT_TRUE(killed);
    EXPECT_TRUE(contains(*killed, "1 clients refused meanwhile")) << *killed;

    sendGarbage(board.port());
    const auto garbage = board.process().readUntil("jtag: client disconnected");
    ASSERT_TRUE(garbage);
    EXPECT_FALSE(contains(*garbage, "(0 bytes skipped")) << *garbage;

    // The board runs on: o changes. A loaded machine may give the board little time, so the
    // probe polls for the change instead of waiting a fixed time for it.
    const std::string readO = "[read_memory " + o + " 32 1]";
    ChildProcess next(openocdArguments(
        board.port(), 0, {},
        {"set o1 " + readO, "set o2 $o1",
         "for {set k 0} {$o2 == $o1 && $k < " + std::to_string(kMaxPolls) +
             "} {incr k} {sleep 20; set o2 " + readO + "}",
         "echo o1=$o1", "echo o2=$o2", "echo y=[read_memory " + y + " 32 1]", "shutdown"}));
    const std::string out = next.readAll();
    EXPECT_EQ(next.wait(), 0) << out;
    EXPECT_NE(echoed(out, "o1"), echoed(out, "o2")) << out;
    EXPECT_EQ(asFloat(echoed(out, "y")), rateOf(10)) << out;
    // OpenOCD's quit may still wait in the board's socket when OpenOCD has ended; a stop
    // request before the board has read it would end that session as stopped.
    const auto quit = board.process().readUntil("jtag: client");
    ASSERT_TRUE(quit);
    EXPECT_TRUE(contains(*quit, "jtag: client quit")) << *quit;

    int status = -1;
    const std::string end = board.stop(&status);
    EXPECT_EQ(status, 0) << end;
}

}  // namespace
}  // namespace monitortest
