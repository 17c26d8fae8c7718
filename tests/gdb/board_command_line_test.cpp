// The board's command line with --gdb: it waits for a client, serves gdb, runs on when the
// client detaches, and ends when a client kills it.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>

#include "child_process.hpp"
#include "gdb_runner.hpp"
#include "raw_client.hpp"

namespace debuglink {
namespace {

using testing::ChildProcess;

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
        board.sendSignal(c.signal);
        const std::string rest = board.readAll();
        EXPECT_EQ(board.wait(), 0) << rest;
        EXPECT_NE(rest.find("gdb: the server was stopped"), std::string::npos) << rest;
    }
}

// A signal ends the board while a client has it running.
TEST(BoardCommandLine, SignalEndsTheBoardWhileItRuns) {
    ChildProcess board({PULSEBOARD_PATH, "--gdb", "0", PULSETACH_ELF});
    const std::string port = startServing(board);
    ASSERT_FALSE(port.empty());
    testing::RawClient client(static_cast<std::uint16_t>(std::stoi(port)));
    client.sendPacket("c");
    ASSERT_EQ(client.readAck(), '+');
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    board.sendSignal(SIGTERM);
    const std::string rest = board.readAll();
    EXPECT_EQ(board.wait(), 0) << rest;
    EXPECT_NE(rest.find("gdb: the server was stopped"), std::string::npos) << rest;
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
             {{"--gdb", "0", "/nonexistent/pulsetach.elf"}, 1, "pulseboard: "},
         }) {
        std::vector<std::string> argv = {PULSEBOARD_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess refused(argv);
        const std::string output = refused.readAll();
        EXPECT_EQ(refused.wait(), c.status) << c.arguments[1] << ": " << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments[1] << ": " << output;
    }
}

}  // namespace
}  // namespace debuglink
