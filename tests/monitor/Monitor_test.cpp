// pulsetach-monitor through the real OpenOCD against the board behind its JTAG port: its JSON
// polls follow the stimulus, the record it reads while the firmware runs is the board's own, and
// its write of z reaches the PWM output.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files.h"
#include "JtagRig.h"
#include "TempDir.h"
#include "board/models/ChipLayout.h"
#include "board/models/Timer.h"

namespace monitortest {
namespace {

std::vector<std::string> monitorArguments(std::uint16_t tclPort,
                                          const std::vector<std::string>& args) {
    std::vector<std::string> argv{PULSETACH_MONITOR, "--port", std::to_string(tclPort)};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(PULSETACH_ELF);
    return argv;
}

// The first line of `text` that starts with `start`, empty if none.
std::string lineOf(const std::string& text, const std::string& start) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(start, 0) == 0) return line;
    }
    return {};
}

struct Poll {
    double time = 0;
    unsigned t = 0, o = 0;
    float y = 0;
};

// One line of --json; nothing for a line that is not one.
std::optional<Poll> parsePoll(const std::string& line) {
    Poll poll;
    if (std::sscanf(line.c_str(), "{\"time\": %lf, \"t\": %u, \"o\": %u, \"y\": %f}", &poll.time,
                    &poll.t, &poll.o, &poll.y) != 4) {
        return std::nullopt;
    }
    return poll;
}

TEST(Monitor, JsonPollsFollowTheStimulus) {
    qbtest::TempDir dir;
    // 5000 Hz, then 15000 Hz from 1.5 s on.
    BoardOnJtag board({"--pulse-profile", "0:5000,1.5:5000,1.501:15000"});
    OpenOcd openocd(board.port(), dir.path() / "openocd.log");
    ChildProcess monitor(monitorArguments(openocd.tclPort(), {"--json", "--polls", "3000"}));
    std::vector<Poll> polls;
    // Until the rate has risen, and for a few polls more, whenever the monitor began.
    while (polls.size() < 10 || polls.back().y != rateOf(30)) {
        const std::optional<std::string> line = monitor.readLine();
        ASSERT_TRUE(line) << "the monitor ended before the rate rose";
        if (const auto poll = parsePoll(*line)) {
            polls.push_back(*poll);
        } else {
            ADD_FAILURE() << "not a poll: " << *line;
        }
    }
    monitor.signal(SIGTERM);
    monitor.wait();
    for (std::size_t k = 1; k < polls.size(); ++k) {
        const Poll &before = polls[k - 1], &now = polls[k];
        EXPECT_LE(before.time, now.time);
        EXPECT_LE(before.y, now.y);  // 73.24 up to 219.73, never back
        EXPECT_LE(before.o, now.o);  // the power-up record fills
        EXPECT_EQ(now.t, 1u);
        EXPECT_TRUE(now.y == rateOf(10) || now.y == rateOf(30) ||
                    (now.y > rateOf(10) && now.y < rateOf(30)))
            << now.y;
    }
    EXPECT_LT(polls.front().o, polls.back().o);
    board.stop();
}

struct CsvRow {
    std::string index, time, rate;
};

std::vector<CsvRow> csvRows(const std::filesystem::path& path) {
    std::istringstream in(qbtest::readFile(path));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "index,time_s,rate") << path;
    std::vector<CsvRow> rows;
    while (std::getline(in, line)) {
        const std::size_t first = line.find(','), second = line.find(',', first + 1);
        rows.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                        line.substr(second + 1)});
    }
    return rows;
}

TEST(Monitor, RecordsAFullRampAsTheBoardRecordsIt) {
    qbtest::TempDir dir;
    const std::string ramp = "0:0,3:20000,9:20000,12:0";
    const auto boardCsv = dir.path() / "board.csv", monitorCsv = dir.path() / "monitor.csv",
               monitorPng = dir.path() / "monitor.png", runCsv = dir.path() / "run.csv";
    BoardOnJtag board({"--pulse-profile", ramp, "--csv", boardCsv.string()});
    OpenOcd openocd(board.port(), dir.path() / "openocd.log");
    ChildProcess monitor(monitorArguments(
        openocd.tclPort(),
        {"--records", "1", "--csv", monitorCsv.string(), "--plot", monitorPng.string()}));
    const std::string said = monitor.readAll();
    ASSERT_EQ(monitor.wait(), 0) << said;
    EXPECT_TRUE(contains(said, "record 1 complete, 5999 samples")) << said;
    int status = -1;
    const std::string out = board.stop(&status);
    ASSERT_EQ(status, 0) << out;

    const std::vector<CsvRow> own = csvRows(boardCsv), read = csvRows(monitorCsv);
    ASSERT_EQ(own.size(), 5999u);
    ASSERT_EQ(read.size(), own.size());
    const double start = std::stod(own.front().time);
    for (std::size_t k = 0; k < own.size(); ++k) {
        EXPECT_EQ(read[k].index, own[k].index) << "row " << k;
        EXPECT_EQ(read[k].rate, own[k].rate) << "row " << k;
        // The monitor counts time from the record's first sample; the board, from reset. Both
        // are printed to the microsecond.
        EXPECT_NEAR(std::stod(read[k].time), std::stod(own[k].time) - start, 1.5e-6) << "row " << k;
    }
    EXPECT_EQ(qbtest::readFile(monitorPng).substr(0, 8), "\x89PNG\r\n\x1a\n");

    // Served and paced, the board records what it records when it runs alone.
    ChildProcess run(
        {PULSEBOARD, "run", "--pulse-profile", ramp, "--csv", runCsv.string(), PULSETACH_ELF});
    const std::string ran = run.readAll();
    ASSERT_EQ(run.wait(), 0) << ran;
    EXPECT_EQ(qbtest::readFile(runCsv), qbtest::readFile(boardCsv));
}

TEST(Monitor, SetZReachesThePwmOutput) {
    qbtest::TempDir dir;
    // Records restart for as long as the start input is held low, so o changes every window.
    BoardOnJtag board({"--record-start-low", "0:86000"});
    OpenOcd openocd(board.port(), dir.path() / "openocd.log");
    ChildProcess setZ(monitorArguments(openocd.tclPort(), {"--set-z", "24000"}));
    const std::string said = setZ.readAll();
    ASSERT_EQ(setZ.wait(), 0) << said;
    EXPECT_EQ(said, "z = 24000\n");

    // The next period step copies z into timer 0's channel 1 compare register, a 16-bit one.
    TclClient tcl(openocd.tclPort());
    constexpr std::uint32_t kCompare1 = board::chip::kTimer0.base + board::Timer::kCompare0 + 2;
    constexpr int kMaxPolls = 3000;
    std::uint32_t compare = 0;
    for (int poll = 0; poll < kMaxPolls && compare != 24000; ++poll)
        compare = tcl.read(kCompare1, 16);
    ASSERT_EQ(compare, 24000u);
    // Three more windows: the output has run a full period at the new duty.
    const std::uint32_t o = symbolAddress("o");
    std::uint32_t last = tcl.read(o, 32);
    int changes = 0;
    for (int poll = 0; changes < 3 && poll < kMaxPolls; ++poll) {
        const std::uint32_t now = tcl.read(o, 32);
        if (now != last) ++changes;
        last = now;
    }
    ASSERT_EQ(changes, 3) << "the record did not move on within " << kMaxPolls << " polls";
    int status = -1;
    const std::string out = board.stop(&status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(contains(out, "variables z = 24000")) << out;
    // The output is what the board makes of a debugger's write of z when it runs alone.
    ChildProcess alone(
        {PULSEBOARD, "run", "--seconds", "0.1", "--write", "z=24000@0.05", PULSETACH_ELF});
    const std::string reference = alone.readAll();
    ASSERT_EQ(alone.wait(), 0) << reference;
    EXPECT_EQ(lineOf(out, "PWM "), lineOf(reference, "PWM ")) << out << reference;
    EXPECT_TRUE(contains(lineOf(out, "PWM "), "duty 50.00")) << out;
}

TEST(Monitor, SaysWhatIsWrongWhenOpenOcdIsNotThere) {
    ChildProcess monitor(monitorArguments(freePort(), {"--json"}));
    const std::string said = monitor.readAll();
    EXPECT_EQ(monitor.wait(), 1);
    EXPECT_TRUE(contains(said, "cannot reach OpenOCD's Tcl port at 127.0.0.1:")) << said;
}

}  // namespace
}  // namespace monitortest
