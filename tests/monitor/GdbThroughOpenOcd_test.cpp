// gdb-multiarch attached to the real OpenOCD's gdb port, with OpenOCD's generic Cortex-M target
// on the board's JTAG port, exactly as a user attaches to a probe: interrupt, breakpoint,
// watchpoint, step, registers, memory, `monitor reset halt`, and the project's gdb host
// commands.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JtagRig.h"
#include "TempDir.h"
#include "board/image/ProgramImage.h"

namespace monitortest {
namespace {

// The numbers gdb printed after each "o = " of pulsetach-state, in order.
std::vector<unsigned long> fillLevels(const std::string& out) {
    std::vector<unsigned long> levels;
    const std::regex fill(R"(\no = (\d+)\n)");
    for (auto match = std::sregex_iterator(out.begin(), out.end(), fill);
         match != std::sregex_iterator(); ++match) {
        levels.push_back(std::stoul((*match)[1]));
    }
    return levels;
}

constexpr int kMaxPolls = 3000;  // a safety limit: a minute of polls
constexpr auto kPollEvery = std::chrono::milliseconds(20);

TEST(GdbThroughOpenOcd, RunsTheHostCommandsAndDrivesTheCore) {
    const CodeRange interrupto = function("interrupto");
    qbtest::TempDir dir;
    BoardOnJtag board({"--pulse-hz", "5000"});
    OpenOcd openocd(board.port(), dir.path() / "openocd.log", Config::Core);
    TclClient tcl(openocd.tclPort());
    const std::filesystem::path csv = dir.path() / "rec.csv";
    const std::filesystem::path script = dir.path() / "session.gdb";
    std::ofstream(script) << "set pagination off\n"
                             "set confirm off\n"
                             "target extended-remote 127.0.0.1:"
                          << openocd.gdbPort()
                          << "\n"
                             "source "
                          << PULSETACH_GDB_COMMANDS
                          << "\n"
                             // gdb stops the core wherever it is, perhaps in a handler; a
                             // load that restarts the image there keeps that exception active
                             // and every interrupt of its priority out, as on a chip. So the
                             // core is reset first, as one loads a chip.
                             "monitor reset halt\n"
                             "load\n"  // the same image written again, as to a chip
                             "compare-sections\n"
                             // Batch mode says nothing on continuing. A word of its own:
                             // gdb's source lines (`t = record::running;`) must not match.
                             "echo session: continuing\\n\n"
                             "continue\n"  // the test interrupts it, as Ctrl-C does
                             "pulsetach-state\n"
                             "break interrupto\n"
                             "continue\n"
                             "info registers pc\n"
                             "delete\n"
                             "watch o\n"
                             "continue\n"
                             "delete\n"
                             "printf \"before step pc=%#x\\n\", $pc\n"
                             "stepi\n"
                             "printf \"after step pc=%#x\\n\", $pc\n"
                             "pulsetach-pwm 24000\n"
                             "print z\n"
                             "printf \"fpscr=%#x s0=%#x\\n\", $fpscr, $s0\n"
                             "pulsetach-export "
                          << csv.string()
                          << " 10\n"
                             "monitor reset halt\n"
                             "maintenance flush register-cache\n"
                             "printf \"after reset pc=%#x vector=%#x\\n\", $pc, *(unsigned *) 4\n"
                             "break interrupto\n"
                             "continue\n"
                             "delete\n"
                             "pulsetach-state\n"
                             "detach\n";
    ChildProcess gdb({GDB_MULTIARCH, "-batch", "-nx", "-x", script.string(), PULSETACH_ELF});
    const auto running = gdb.readUntil("session: continuing");
    ASSERT_TRUE(running) << "gdb did not continue";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    gdb.signal(SIGINT);
    const std::string out = *running + gdb.readAll();
    EXPECT_EQ(gdb.wait(), 0) << out;

    EXPECT_TRUE(contains(out, "Section .text, range")) << out;
    EXPECT_FALSE(contains(out, "MIS-MATCHED")) << out;
    EXPECT_TRUE(contains(out, "Program received signal SIGINT")) << out;
    EXPECT_TRUE(contains(out, "t = 1 (recording)")) << out;
    EXPECT_TRUE(contains(out, "Breakpoint 1, interrupto ()")) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(pc +0x[0-9a-f]+ +0x[0-9a-f]+ <interrupto)")))
        << out;
    // The watchpoint stops after the period step's write of the fill level, one window on.
    std::smatch watch;
    ASSERT_TRUE(std::regex_search(out, watch,
                                  std::regex(R"(Hardware watchpoint 2: o\n\nOld value = (\d+)\n)"
                                             R"(New value = (\d+))")))
        << out;
    EXPECT_EQ(std::stoul(watch[2]), std::stoul(watch[1]) + 1) << out;
    // One instruction on from the watchpoint's stop, still in the handler.
    std::smatch step;
    ASSERT_TRUE(std::regex_search(
        out, step,
        std::regex(R"(before step pc=(0x[0-9a-f]+)\n(?:.*\n)*?after step pc=(0x[0-9a-f]+))")))
        << out;
    const unsigned long before = std::stoul(step[1], nullptr, 16);
    const unsigned long after = std::stoul(step[2], nullptr, 16);
    EXPECT_NE(after, before) << out;
    EXPECT_GE(after, interrupto.begin) << out;
    EXPECT_LT(after, interrupto.end) << out;
    // The floating-point registers come through OpenOCD's register transfers.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(fpscr=(0x[0-9a-f]+|0) s0=)"))) << out;
    EXPECT_TRUE(contains(out, "z = 24000: compare value 24000, duty 50.00%")) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\$\d+ = 24000\n)"))) << out;
    EXPECT_TRUE(contains(out, "10 samples written to")) << out;
    std::smatch reset;
    ASSERT_TRUE(std::regex_search(
        out, reset, std::regex(R"(after reset pc=(0x[0-9a-f]+) vector=(0x[0-9a-f]+))")))
        << out;
    EXPECT_EQ(std::stoul(reset[1], nullptr, 16), std::stoul(reset[2], nullptr, 16) & ~1ul) << out;
    // The image started again: its second state shows a fresh record.
    const std::vector<unsigned long> fills = fillLevels(out);
    ASSERT_EQ(fills.size(), 2u) << out;
    EXPECT_LT(fills[1], fills[0]) << out;

    std::ifstream rows(csv);
    std::string header, line;
    std::getline(rows, header);
    EXPECT_EQ(header, "index,rate");
    int count = 0;
    while (std::getline(rows, line)) ++count;
    EXPECT_EQ(count, 10);

    // OpenOCD leaves the core halted when gdb detaches; resumed, the restarted image runs on.
    EXPECT_EQ(tcl.evaluate("pulseboard.cpu curstate"), "halted");
    tcl.evaluate("resume");
    const std::uint32_t o = symbolAddress("o");
    const std::uint32_t first = tcl.read(o, 32);
    std::uint32_t fill = first;
    // Polled: a loaded machine may give the board little time.
    for (int poll = 0; poll < kMaxPolls && fill <= first; ++poll) {
        std::this_thread::sleep_for(kPollEvery);
        fill = tcl.read(o, 32);
    }
    EXPECT_GT(fill, first);
    const std::string end = board.stop();
    // From power-up, from the entry point where `load` put the PC, from the reset vector.
    EXPECT_TRUE(contains(end, "records started 3")) << end;
    EXPECT_FALSE(contains(end, "guest error")) << end;
}

}  // namespace
}  // namespace monitortest
