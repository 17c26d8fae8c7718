// The board's command line with --gdb: it waits for a client, serves gdb, runs on when the
// client detaches, and ends when a client kills it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "VcdReader.h"
#include "gdb_runner.hpp"
#include "raw_client.hpp"

namespace debuglink {
namespace {

using test_support::ChildProcess;

testing::GdbRun gdbOnPort(const std::string& port, const std::vector<std::string>& commands) {
    std::vector<std::string> all = {"source " PULSETACH_GDB_SCRIPT,
                                    "target remote 127.0.0.1:" + port};
    all.insert(all.end(), commands.begin(), commands.end());
    std::vector<std::string> arguments = {PULSETACH_ELF};
    for (const std::string& a : testing::gdbCommands(all)) arguments.push_back(a);
    return testing::runGdb(arguments);
}

// Starts the board with its server on any free port; the port it printed.
std::string startServing(ChildProcess& board) {
    if (!board.readLine()) return {};
    const auto listening = board.readLine();
    if (!listening) return {};
    std::smatch match;
    if (!std::regex_search(*listening, match, std::regex(R"(:(\d+),)"))) return {};
    return match[1];
}

// The next stop reply, after any console output that comes before it.
std::optional<std::string> stopReply(testing::RawClient& client) {
    std::optional<std::string> packet;
    while ((packet = client.readPacket()) && packet->front() == 'O') {
    }
    return packet;
}

// Starts serving, attaches a raw client and lets the core run a moment; nullptr (the failure
// recorded) when the board gives no port or does not take the continue.
std::unique_ptr<testing::RawClient> clientWithTheCoreRunning(ChildProcess& board) {
    const std::string port = startServing(board);
    EXPECT_FALSE(port.empty());
    if (port.empty()) return nullptr;
    auto client = std::make_unique<testing::RawClient>(static_cast<std::uint16_t>(std::stoi(port)));
    client->sendPacket("c");
    const std::optional<char> ack = client->readAck();
    EXPECT_EQ(ack, '+');
    if (ack != '+') return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return client;
}

unsigned long long reportedCycles(const std::string& output) {
    std::smatch match;
    if (!std::regex_search(output, match, std::regex(R"(time: (\d+) cycles)"))) return 0;
    return std::stoull(match[1]);
}

TEST(BoardCommandLine, WaitsForGdbRunsOnAfterDetachAndEndsWhenKilled) {
    ChildProcess board({PULSEBOARD_PATH, "--gdb", "0", PULSETACH_ELF});
    const auto loaded = board.readLine();
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded->find("halted at the reset vector"), std::string::npos) << *loaded;
    const auto listening = board.readLine();
    ASSERT_TRUE(listening);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*listening, match,
                                 std::regex(R"(gdb: listening on 127\.0\.0\.1:(\d+), .*)")))
        << *listening;
    const std::string port = match[1];

    // The core waited at reset: the tenth period step finds nine samples stored.
    const auto first = gdbOnPort(port, {"break periodStep", "ignore 1 9", "continue",
                                        "pulsetach-state", "monitor time", "detach"});
    EXPECT_EQ(first.exitStatus, 0) << first.output;
    EXPECT_NE(first.output.find("t = 1 (recording)\no = 9\n"), std::string::npos) << first.output;
    const auto detached = board.readLine();
    ASSERT_TRUE(detached);
    EXPECT_EQ(*detached, "gdb: client detached; the board runs on until the next one attaches");

    const auto second = gdbOnPort(port, {"monitor time", "kill"});
    EXPECT_EQ(second.exitStatus, 0) << second.output;
    EXPECT_GT(reportedCycles(second.output), reportedCycles(first.output)) << second.output;
    const std::string rest = board.readAll();
    EXPECT_NE(rest.find("gdb: the client ended the board"), std::string::npos) << rest;
    EXPECT_EQ(board.wait(), 0);
}

// Whatever a client writes into the registers, a step and a continue end in a stop reply, and
// SIGTERM or SIGINT end the board. A PC where no code can be is refused; a core that faults
// stops with the fault in the reply.
TEST(BoardCommandLine, AnyRegisterWriteEndsInStopRepliesAndSignalsEndTheBoard) {
    const std::string allOnes(2 * (17 * 4 + 16 * 8 + 4 + 6 * 4), 'f');
    struct Case {
        std::string write;
        std::string answer;
        int signal;
    };
    for (const Case& c : std::vector<Case>{
             {"Pf=00000000", "OK", SIGTERM},  // pc = 0: the vector table runs as code
             {"Pf=00e000e0", "E03", SIGINT},  // pc = 0xE000E000: the system region
             {"Pf=f0ffffff", "E03", SIGTERM},
             {"P10=ffffffff", "OK", SIGTERM},  // xpsr all ones
             {"G" + allOnes, "E03", SIGINT},   // every register all ones, up to the PC
         }) {
        SCOPED_TRACE(c.write.substr(0, 16));
        ChildProcess board({PULSEBOARD_PATH, "--gdb", "0", PULSETACH_ELF});
        const std::string port = startServing(board);
        ASSERT_FALSE(port.empty());
        testing::RawClient client(static_cast<std::uint16_t>(std::stoi(port)));
        EXPECT_EQ(client.exchange(c.write), c.answer);
        for (const std::string_view resume : {"s", "c"}) {
            client.sendPacket(resume);
            ASSERT_EQ(client.readAck(), '+');
            // A continue that runs on is interrupted; one that faults has stopped already.
            if (resume == "c") {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                client.sendRaw("\x03");
            }
            const auto stop = stopReply(client);
            ASSERT_TRUE(stop) << resume;
            EXPECT_TRUE(stop->starts_with("T")) << resume << ": " << *stop;
        }
        board.signal(c.signal);
        const std::string rest = board.readAll();
        EXPECT_EQ(board.wait(), 0) << rest;
        EXPECT_NE(rest.find("gdb: the server was stopped"), std::string::npos) << rest;
    }
}

// A pulse train whose next edge lies beyond the last cycle the board can count: the edge never
// comes, so the board runs on and answers the interrupt as at any other time.
TEST(BoardCommandLine, AnEdgeBeyondTheLastCycleLeavesTheBoardInterruptible) {
    for (const std::vector<std::string>& pulses : {std::vector<std::string>{"--pulse-hz", "1e-13"},
                                                   {"--pulse-profile", "0:1e-300,0.1:1e-300"}}) {
        SCOPED_TRACE(pulses[1]);
        ChildProcess board({PULSEBOARD_PATH, "--gdb", "0", pulses[0], pulses[1], PULSETACH_ELF});
        const auto client = clientWithTheCoreRunning(board);
        ASSERT_TRUE(client);
        client->sendRaw("\x03");
        const auto stop = stopReply(*client);
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->substr(0, 3), "T02");
        board.signal(SIGTERM);
        const std::string rest = board.readAll();
        EXPECT_EQ(board.wait(), 0) << rest;
    }
}

// A signal ends the board while a client has it running.
TEST(BoardCommandLine, SignalEndsTheBoardWhileItRuns) {
    ChildProcess board({PULSEBOARD_PATH, "--gdb", "0", PULSETACH_ELF});
    const auto client = clientWithTheCoreRunning(board);
    ASSERT_TRUE(client);
    board.signal(SIGTERM);
    const std::string rest = board.readAll();
    EXPECT_EQ(board.wait(), 0) << rest;
    EXPECT_NE(rest.find("gdb: the server was stopped"), std::string::npos) << rest;
}

// The board's simulated times in seconds printed by "monitor time", in order.
std::vector<double> reportedSeconds(const std::string& output) {
    std::vector<double> seconds;
    const std::regex line(R"(time: \d+ cycles, ([0-9.]+) s)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
         it != std::sregex_iterator(); ++it) {
        seconds.push_back(std::stod((*it)[1]));
    }
    return seconds;
}

// gdb interrupts a continue after `seconds` of wall-clock time, as a user's Ctrl-C would.
std::string interruptAfter(double seconds) {
    return "python import threading; threading.Timer(" + std::to_string(seconds) +
           ", lambda: gdb.post_event(lambda: gdb.execute(\"interrupt\"))).start()";
}

// run's stimulus options drive the board under gdb, on the same simulated clock: pulses give
// the rate they give in a run, a timed host write lands, the record-start input starts a record
// at its time, and the clock stands still while the core is halted.
TEST(BoardCommandLine, StimulusOptionsDriveTheBoardInSimulatedTimeThatStopsWhileHalted) {
    constexpr double kRecordStartAt = 12.5;   // after the first record, complete at 12.01 s
    constexpr double kPeriodSeconds = 0.002;  // the firmware's window
    const double rateAt10kHz =
        (20 >> 1) * 1875.0 / 128;  // 20 edges a window: (x >> 1) * 1875 / 128
    // Unpaced: the record-start time lies 12.5 s of simulated time ahead.
    ChildProcess board({PULSEBOARD_PATH, "--gdb", "0", "--unpaced", "--pulse-hz", "10000",
                        "--write", "z=12000@0.01", "--record-start-low", "12.5:12.6",
                        PULSETACH_ELF});
    const std::string port = startServing(board);
    ASSERT_FALSE(port.empty());

    // From the first period step on: the first record ends (t 1 to 0), then the input held low
    // starts the next (t 0 to 1).
    const auto run =
        gdbOnPort(port, {"break periodStep", "continue", "delete", "watch t", "continue",
                         "continue", "print t", "print y", "print z", "monitor time",
                         "shell sleep 0.3", "monitor time", "monitor pwm", "delete",
                         interruptAfter(0.3), "continue", "print y", "monitor time", "kill"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const std::regex printed(R"(\$(\d+) = ([-0-9.]+))");
    std::vector<double> values;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), printed);
         it != std::sregex_iterator(); ++it) {
        values.push_back(std::stod((*it)[2]));
    }
    ASSERT_EQ(values.size(), 4u) << run.output;
    EXPECT_EQ(values[0], 1) << "t: a record started";
    EXPECT_EQ(values[1], rateAt10kHz) << "y";
    EXPECT_EQ(values[2], 12000) << "z";
    EXPECT_EQ(values[3], rateAt10kHz) << "y after a continue and an interrupt";
    EXPECT_NE(run.output.find("pwm: period 48000 cycles, high 12001 cycles"), std::string::npos)
        << run.output;

    const std::vector<double> seconds = reportedSeconds(run.output);
    ASSERT_EQ(seconds.size(), 3u) << run.output;
    // The record starts at the first period step that sees the input low.
    EXPECT_GE(seconds[0], kRecordStartAt);
    EXPECT_LE(seconds[0], kRecordStartAt + kPeriodSeconds);
    EXPECT_EQ(seconds[1], seconds[0]) << "time moved while the core was halted";
    EXPECT_GT(seconds[2], seconds[1]);
    const std::string rest = board.readAll();
    EXPECT_EQ(board.wait(), 0) << rest;
}

// By default a continue keeps simulated time with the wall clock, as a device runs: a user's
// Ctrl-C after a while finds the board no further than that while (give or take the pacing's
// allowed lag); --unpaced lets it run ahead.
TEST(BoardCommandLine, AContinueKeepsPaceWithTheWallClockUnlessUnpaced) {
    for (const bool paced : {true, false}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        std::vector<std::string> argv = {PULSEBOARD_PATH, "--gdb", "0", "--pulse-hz", "10000"};
        if (!paced) argv.push_back("--unpaced");
        argv.push_back(PULSETACH_ELF);
        ChildProcess board(argv);
        const std::string port = startServing(board);
        ASSERT_FALSE(port.empty());
        const auto started = std::chrono::steady_clock::now();
        const auto run = gdbOnPort(port, {interruptAfter(1.0), "continue", "monitor time", "kill"});
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        const std::vector<double> seconds = reportedSeconds(run.output);
        ASSERT_EQ(seconds.size(), 1u) << run.output;
        if (paced) {
            EXPECT_LE(seconds[0], wall + 0.11) << "ran ahead of the clock";
        } else {
            EXPECT_GT(seconds[0], 0) << run.output;
        }
        board.readAll();
        EXPECT_EQ(board.wait(), 0);
    }
}

// The board tells gdb of each reset it makes itself and of each fault the core takes as the
// target runs (console output), and `monitor why` lists them: an image that never serves its
// watchdog restarts at every interval; an undefined instruction enters the fault handler.
TEST(BoardCommandLine, ResetsAndFaultsAreToldAsTheyHappenAndByMonitorWhy) {
    struct Case {
        std::vector<std::string> patch;  // gdb commands before the continue
        std::string told;                // a line gdb shows while the target runs
    };
    // The start-up without its early watchdog hold and with a slow fill (as RunJson_test's).
    const Case cases[] = {
        {{"set {unsigned}startupPreInit = 0x47702001",  // movs r0, #1; bx lr
          "set {unsigned char[22]}zeroWords = {0x0b, 0x1a, 0x9b, 0x08, 0x00, 0x22, 0x00, 0x21, "
          "0x9a, 0x42, 0x03, 0xd0, 0x40, 0xf8, 0x04, 0x1b, 0x01, 0x32, 0xf9, 0xe7, 0x70, 0x47}"},
         "board: reset by watchdog at cycle 32768 ("},
        {{"break periodStep", "continue", "delete", "set {unsigned short}$pc = 0xde00"},
         "board: the core entered faultISR at cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        ChildProcess board({PULSEBOARD_PATH, "--gdb", "0", PULSETACH_ELF});
        const std::string port = startServing(board);
        ASSERT_FALSE(port.empty());
        std::vector<std::string> commands = c.patch;
        commands.insert(commands.end(), {interruptAfter(0.3), "continue", "echo --- why\\n",
                                         "monitor why", "kill"});
        const auto run = gdbOnPort(port, commands);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        const std::size_t told = run.output.find(c.told);
        const std::size_t interrupted = run.output.find("SIGINT");
        const std::size_t why = run.output.find("--- why");
        ASSERT_NE(told, std::string::npos) << run.output;
        EXPECT_LT(told, interrupted) << "told while the target ran: " << run.output;
        EXPECT_NE(run.output.find(c.told, why), std::string::npos) << run.output;
        board.readAll();
        EXPECT_EQ(board.wait(), 0);
    }
}

// --vcd with --gdb: the dump follows the board's own clock, so it holds the pulses up to the time
// the board reached and none for the wall-clock time the core spent halted.
TEST(BoardCommandLine, DumpsTheSignalsOfTheSimulatedTimeOnly) {
    constexpr std::uint64_t kPeriodNs = 100'000;     // pulses at 10 kHz
    constexpr std::uint64_t kEdgeToleranceNs = 168;  // half a cycle of the 3 MHz reset clock
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("pulseboard-gdb-" + std::to_string(getpid()) + ".vcd");
    ChildProcess board(
        {PULSEBOARD_PATH, "--gdb", "0", "--pulse-hz", "10000", "--vcd", path, PULSETACH_ELF});
    const std::string port = startServing(board);
    ASSERT_FALSE(port.empty());
    const auto run = gdbOnPort(port, {"break periodStep", "ignore 1 9", "continue",
                                      "shell sleep 0.3", "monitor time", "kill"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const std::string rest = board.readAll();
    EXPECT_EQ(board.wait(), 0) << rest;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(rest, match, std::regex(R"(ended the board at ([0-9.]+) s)")))
        << rest;
    const auto endNs = static_cast<std::uint64_t>(std::llround(std::stod(match[1]) * 1e9));
    EXPECT_TRUE(std::regex_search(rest, std::regex(R"(gdb: vcd \S+ \(\d+ changes\))"))) << rest;

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    const vcdtest::VcdFile file = vcdtest::parseVcd(text.str());
    for (const std::string& problem : file.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(file.lastTime, endNs);
    const std::vector<std::uint64_t> rises = file.timesOf("pulse_input_p4_4", 1);
    ASSERT_EQ(rises.size(), endNs / kPeriodNs + 1) << endNs;
    for (std::size_t k = 0; k < rises.size(); ++k) {
        EXPECT_LE(std::max(rises[k], k * kPeriodNs) - std::min(rises[k], k * kPeriodNs),
                  kEdgeToleranceNs)
            << k;
    }
    // The tenth period step's handler is where the board stopped.
    EXPECT_EQ(file.timesOf("active_exception", 16 + 8).size(), 10u);
}

TEST(BoardCommandLine, RefusesWhatItCannotServe) {
    ChildProcess holder({PULSEBOARD_PATH, "--gdb", "0", PULSETACH_ELF});
    ASSERT_TRUE(holder.readLine());
    const auto listening = holder.readLine();
    ASSERT_TRUE(listening);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(*listening, match, std::regex(R"(:(\d+),)")));
    const std::string taken = match[1];

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string_view message;
    };
    for (const Case& c : std::vector<Case>{
             {{"--gdb", "port", PULSETACH_ELF}, 2, "--gdb takes a port number"},
             {{"--gdb", "65536", PULSETACH_ELF}, 2, "--gdb takes a port number"},
             {{"--gdb", "-1", PULSETACH_ELF}, 2, "--gdb takes a port number"},
             {{"--gdb", taken, PULSETACH_ELF}, 1, "Address already in use"},
             {{"--gdb", "0", "/nonexistent/pulsetach.elf"}, 2, "pulseboard --gdb: "},
             {{"--gdb"}, 2, "--gdb takes a port number"},
             {{"--gdb", "0"}, 2, "no ELF image given"},
             {{"--gdb", "0", "--seconds", "1", PULSETACH_ELF},
              2,
              "--seconds is an option of run and --jtag, not of --gdb"},
             {{"--gdb", "0", "--csv", "r.csv", PULSETACH_ELF},
              2,
              "--csv is an option of run and --jtag"},
             {{"--gdb", "0", "--pulse-hz", "-5", PULSETACH_ELF}, 2, "frequencies must lie from 0"},
             {{"--gdb", "0", "--jitter", "1e-6", PULSETACH_ELF}, 2, "give --pulse-hz or"},
             {{"--gdb", "0", "--vcd", "/nonexistent/dir/f.vcd", PULSETACH_ELF},
              1,
              "--vcd: cannot create"},
         }) {
        std::vector<std::string> argv = {PULSEBOARD_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess refused(argv);
        const std::string output = refused.readAll();
        std::string given;
        for (const std::string& argument : c.arguments) given += argument + " ";
        EXPECT_EQ(refused.wait(), c.status) << given << ": " << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << given << ": " << output;
    }
}

}  // namespace
}  // namespace debuglink
