// The real gdb-multiarch, in batch mode with the host commands loaded, against the virtual board
// running the real pulsetach image through the debug-link server. After each gdb run the test
// looks at the board itself and compares.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <regex>
#include <sstream>

#include "ChildProcess.h"
#include "board/Board.h"
#include "gdb_runner.hpp"
#include "pulseboard/BoardTarget.h"
#include "server_thread.hpp"

namespace debuglink {
namespace {

using testing::GdbRun;

constexpr board::Cycles kPeriodCycles = 48000;  // timer 0's period at the nominal 24 MHz
constexpr unsigned kRecordSamples = 5999;

class GdbOnBoard : public ::testing::Test {
  protected:
    // Runs the board through set-up to its idle loop, where the timers have just started, and
    // on for `seconds` more of simulated time. (Set-up first: the board converts a duration into
    // cycles at the clock of the moment, and set-up changes the clock.)
    void runBoardPastSetup(double seconds) {
        ASSERT_EQ(board_.runUntilIdle(), board::StopReason::Idle);
        const double setupEnd = board_.seconds();
        ASSERT_EQ(board_.runForSeconds(seconds), board::StopReason::TimeReached);
        ASSERT_NEAR(board_.seconds() - setupEnd, seconds, 1e-6);
    }

    // Runs gdb on the image with the host commands, attached to the board, then the commands,
    // then a detach; returns once the session is over and the board is the test's again.
    // `image` is the file gdb loads; empty loads none.
    GdbRun gdb(const std::vector<std::string>& commands, const std::string& image = PULSETACH_ELF) {
        if (!server_) server_ = std::make_unique<testing::ServerThread>(target_);
        std::vector<std::string> all = {
            "source " PULSETACH_GDB_SCRIPT,
            "target remote 127.0.0.1:" + std::to_string(server_->port())};
        all.insert(all.end(), commands.begin(), commands.end());
        all.push_back("detach");
        std::vector<std::string> arguments;
        if (!image.empty()) arguments.push_back(image);
        for (const std::string& a : testing::gdbCommands(all)) arguments.push_back(a);
        GdbRun run = testing::runGdb(arguments);
        server_->waitForEnds(++sessions_);
        return run;
    }

    // The board's simulated times (in cycles) printed by "monitor time", in order.
    static std::vector<board::Cycles> reportedTimes(const std::string& output) {
        std::vector<board::Cycles> times;
        const std::regex line(R"(time: (\d+) cycles)");
        for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
             it != std::sregex_iterator(); ++it) {
            times.push_back(std::stoull((*it)[1]));
        }
        return times;
    }

    // The values gdb printed for "p EXPR" as "$N = VALUE", in order.
    static std::vector<long long> printedNumbers(const std::string& output) {
        std::vector<long long> values;
        const std::regex line(R"(\$\d+ = (-?\d+))");
        for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
             it != std::sregex_iterator(); ++it) {
            values.push_back(std::stoll((*it)[1]));
        }
        return values;
    }

    static std::filesystem::path scratchFile(const std::string& name) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::filesystem::temp_directory_path() /
               ("debuglink-" + std::to_string(::getpid()) + "-" + info->name() + "-" + name);
    }

    board::Board board_{PULSETACH_ELF};
    pulseboard::BoardTarget target_{board_};

  private:
    std::unique_ptr<testing::ServerThread> server_;
    std::size_t sessions_ = 0;
};

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST_F(GdbOnBoard, AttachReadsRecordStateAfterKnownTime) {
    struct Case {
        double seconds;  // simulated time from the end of set-up until gdb attaches
        unsigned o;
        unsigned t;
    };
    // A period step every 2 ms from the end of set-up; the record from power-up holds 5999
    // samples, and the step after the last one (at 12 s) makes the record idle.
    for (const Case& c :
         std::initializer_list<Case>{{0.101, 50, 1}, {6.001, 3000, 1}, {12.101, 0, 0}}) {
        SCOPED_TRACE(c.seconds);
        board_.reset();
        runBoardPastSetup(c.seconds);
        const board::Cycles before = board_.cycles();
        const GdbRun run = gdb({"pulsetach-state", "p o", "p t", "monitor time"});
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        const std::string state = "t = " + std::to_string(c.t) +
                                  (c.t == 1 ? " (recording)" : " (idle)") +
                                  "\no = " + std::to_string(c.o) + "\n";
        EXPECT_TRUE(contains(run.output, state)) << run.output;
        EXPECT_EQ(printedNumbers(run.output), (std::vector<long long>{c.o, c.t})) << run.output;
        // Attached and halted, the board has not moved on.
        EXPECT_EQ(reportedTimes(run.output), std::vector<board::Cycles>{before});
    }
}

TEST_F(GdbOnBoard, DebugComponentsReadAsAProbeFindsThem) {
    // What a probe's driver reads first: CPUID, DHCSR, DEMCR, the ROM table, DWT_CTRL, FP_CTRL;
    // then a register transfer of R0 through DCRSR and DCRDR.
    board_.writeRegister(board::CoreRegister::R0, 0xCAFEF00D);
    const GdbRun run =
        gdb({"x/wx 0xE000ED00", "x/wx 0xE000EDFC", "x/7wx 0xE00FF000", "x/wx 0xE0001000",
             "x/wx 0xE0002000", "set *(int*)0xE000EDF4 = 0", "x/wx 0xE000EDF8", "x/wx 0xE000EDF0"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    for (const char* expected :
         {"0xe000ed00:\t0x410fc241", "0xe000edfc:\t0x00000000",
          "0xe00ff000:\t0xfff0f003\t0xfff02003\t0xfff03003\t0xfff01002",
          "0xe00ff010:\t0xfff41002\t0xfff42002\t0x00000000", "0xe0001000:\t0x4d000000",
          "0xe0002000:\t0x00000260", "0xe000edf8:\t0xcafef00d",
          "0xe000edf0:\t0x0[23]010000"}) {  // S_REGRDY, S_RESET_ST until a clearing read
        EXPECT_TRUE(std::regex_search(run.output, std::regex(expected))) << expected << "\n"
                                                                         << run.output;
    }
}

TEST_F(GdbOnBoard, PwmDutyOnOutputPinFollowsZ) {
    struct Case {
        unsigned z;
        double duty;  // of the 48000-tick period
    };
    std::vector<std::string> commands = {"break periodStep", "continue"};
    const std::vector<Case> cases = {{12000, 0.25}, {36000, 0.75}, {70000, 4464.0 / 48000}};
    // Written at a period step, the value reaches the compare register at the next one and the
    // period after that is the first with the new duty; the meter reports the last full period.
    for (const Case& c : cases) {
        commands.push_back("pulsetach-pwm " + std::to_string(c.z));
        commands.push_back("continue 3");
        commands.push_back("monitor pwm");
    }
    const GdbRun run = gdb(commands);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const std::regex line(R"(pwm: period (\d+) cycles, high (\d+) cycles)");
    std::vector<std::pair<unsigned long long, unsigned long long>> measured;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), line);
         it != std::sregex_iterator(); ++it) {
        measured.emplace_back(std::stoull((*it)[1]), std::stoull((*it)[2]));
    }
    ASSERT_EQ(measured.size(), cases.size()) << run.output;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].z);
        EXPECT_EQ(measured[k].first, kPeriodCycles);
        EXPECT_NEAR(static_cast<double>(measured[k].second) / kPeriodCycles, cases[k].duty,
                    2.0 / kPeriodCycles);
    }
    // And the board's own view of the pin agrees with the last case.
    EXPECT_NEAR(board_.pwm().duty(), cases.back().duty, 2.0 / kPeriodCycles);
    EXPECT_EQ(board_.read<std::uint32_t>("z"), cases.back().z);
}

TEST_F(GdbOnBoard, PeriodStepBreakpointHitsOncePerPeriodThoughHandlerEntersTwice) {
    // Pulses keep the port interrupt busy, so handler entries shift by a few cycles.
    board_.addPulseSource(board::PulseProfile::fixed(23000));
    constexpr std::size_t kHits = 12;
    std::vector<std::string> commands = {"break periodStep"};
    for (std::size_t k = 0; k < kHits; ++k) {
        commands.insert(commands.end(), {"continue", "monitor time", "p o"});
    }
    commands.insert(commands.end(), {"info breakpoints", "delete", "break interrupto"});
    for (int k = 0; k < 4; ++k) commands.insert(commands.end(), {"continue", "monitor time"});
    const GdbRun run = gdb(commands);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "breakpoint already hit " + std::to_string(kHits) + " times"))
        << run.output;

    const std::vector<board::Cycles> times = reportedTimes(run.output);
    const std::vector<long long> fill = printedNumbers(run.output);
    ASSERT_EQ(times.size(), kHits + 4) << run.output;
    ASSERT_EQ(fill.size(), kHits) << run.output;
    for (std::size_t k = 1; k < kHits; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(static_cast<double>(times[k] - times[k - 1]), kPeriodCycles, 200.0);
        EXPECT_EQ(fill[k], fill[k - 1] + 1);  // one sample stored between two hits
    }
    // interrupto itself is entered twice a period: channel 1 first, then the overflow.
    const board::Cycles fourEntries = times[kHits + 3] - times[kHits];
    EXPECT_GT(fourEntries, kPeriodCycles);
    EXPECT_LT(fourEntries, 2 * kPeriodCycles);
}

TEST_F(GdbOnBoard, FpuAndExceptionStateOfTheHandlerShowInRegisters) {
    // 23 kHz gives 46 edges a window, a rate of 23 * 1875 / 128.
    board_.addPulseSource(board::PulseProfile::fixed(23000));
    // The access watchpoint stops right after the rate is stored (every store, changed or not),
    // while its register still holds it; the handler of IRQ 8 is exception 24 in IPSR.
    const GdbRun run = gdb({"break periodStep", "continue", "continue", "delete", "awatch y",
                            "continue", "delete", "p y", "p $s13", "p $s13 == y", "p $xpsr & 0x1ff",
                            "p $sp == $msp", "p ($fpscr & 0x9f) == 0"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(contains(run.output,
                         "$1 = 336.914062\n$2 = 336.914062\n$3 = true\n$4 = 24\n"
                         "$5 = true\n$6 = true\n"))
        << run.output;
}

TEST_F(GdbOnBoard, CsvExportEqualsBoardsOwnRecord) {
    board_.addPulseSource(board::PulseProfile::ramp(1000, 60000, 0, 1.0));
    struct Case {
        double seconds;          // simulated time run on before gdb attaches
        std::string countArg;    // empty: the command's default, i[1..o]
        unsigned expectedCount;  // 0: the board's o at that time
    };
    const std::vector<Case> cases = {
        {0.6, "", 0},                                            // a record running
        {12.0, std::to_string(kRecordSamples), kRecordSamples},  // a full record, ended: o = 0
    };
    ASSERT_EQ(board_.runUntilIdle(), board::StopReason::Idle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ASSERT_EQ(board_.runForSeconds(c.seconds), board::StopReason::TimeReached);
        const unsigned count =
            c.expectedCount != 0 ? c.expectedCount : board_.read<std::uint32_t>("o");
        ASSERT_GT(count, 0u);
        const auto csv = scratchFile("record.csv");
        const GdbRun run = gdb({"pulsetach-export " + csv.string() + " " + c.countArg});
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(contains(run.output, std::to_string(count) + " samples written")) << run.output;

        std::ifstream in(csv);
        std::string header;
        ASSERT_TRUE(std::getline(in, header));
        EXPECT_EQ(header, "index,rate");
        unsigned rows = 0;
        unsigned nonzero = 0;
        for (std::string row; std::getline(in, row);) {
            ++rows;
            const auto comma = row.find(',');
            ASSERT_NE(comma, std::string::npos) << row;
            EXPECT_EQ(std::stoul(row.substr(0, comma)), rows);
            const float exported = std::strtof(row.c_str() + comma + 1, nullptr);
            const float own = board_.read<float>("i", rows);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(exported), std::bit_cast<std::uint32_t>(own))
                << "sample " << rows << ": " << row;
            nonzero += own != 0.0f ? 1 : 0;
        }
        EXPECT_EQ(rows, count);
        EXPECT_GT(nonzero, count / 2);  // the ramp gives the record something to hold
        std::filesystem::remove(csv);
    }
}

TEST_F(GdbOnBoard, HostCommandsRefuseBadInputAndKeepToTheBuffer) {
    const auto csv = scratchFile("clamped.csv");
    board_.write<std::uint32_t>("z", 777);
    struct Case {
        std::string command;
        std::string_view answer;
    };
    const std::vector<Case> cases = {
        {"pulsetach-pwm -1", "VALUE must be from 0 to 4294967295"},
        {"pulsetach-pwm 4294967296", "VALUE must be from 0 to 4294967295"},
        {"pulsetach-pwm fast", "VALUE must be a whole number, not 'fast'"},
        {"pulsetach-pwm", "usage: pulsetach-pwm VALUE"},
        {"pulsetach-state now", "pulsetach-state takes no arguments"},
        {"pulsetach-export", "usage: pulsetach-export FILE.csv [COUNT]"},
        {"pulsetach-export " + csv.string() + " 6000", "i holds samples 1 to 5999 only"},
        {"pulsetach-export " + csv.string() + " -3", "COUNT must not be negative"},
        {"pulsetach-export /nonexistent/folder/x.csv", "cannot write /nonexistent/folder/x.csv"},
        // A fill level the host wrote past the buffer: the export stops at its end.
        {"set var o = 7000", ""},
        {"pulsetach-export " + csv.string(), "o = 7000 is past the buffer; exporting i[1..5999]"},
    };
    std::vector<std::string> commands;
    for (const Case& c : cases) commands.push_back(c.command);
    const GdbRun run = gdb(commands);
    for (const Case& c : cases) {
        EXPECT_TRUE(contains(run.output, c.answer)) << c.command << "\n" << run.output;
    }
    EXPECT_EQ(board_.read<std::uint32_t>("z"), 777u);  // no refused value was written
    std::ifstream in(csv);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, 1u + kRecordSamples);
    std::filesystem::remove(csv);
}

TEST_F(GdbOnBoard, HostCommandsFindVariablesWithoutDebugInformation) {
    // An image built without -g has only the linker's symbols; the commands fall back to the
    // variables' declared types. Without any image loaded they say what is missing.
    const auto stripped = scratchFile("stripped.elf");
    test_support::ChildProcess strip(
        {ARM_STRIP_PATH, "--strip-debug", "-o", stripped.string(), PULSETACH_ELF});
    strip.readAll();
    ASSERT_EQ(strip.wait(), 0);
    runBoardPastSetup(0.101);
    const std::string state = "t = 1 (recording)\no = 50\n";
    const GdbRun withDebug = gdb({"pulsetach-state"});
    const GdbRun withoutDebug = gdb({"pulsetach-state", "pulsetach-pwm 24000"}, stripped.string());
    const GdbRun withoutImage = gdb({"pulsetach-state"}, "");
    EXPECT_TRUE(contains(withDebug.output, state)) << withDebug.output;
    EXPECT_TRUE(contains(withoutDebug.output, state)) << withoutDebug.output;
    EXPECT_EQ(board_.read<std::uint32_t>("z"), 24000u);
    EXPECT_TRUE(contains(withoutImage.output, "no symbol 't' in the loaded file"))
        << withoutImage.output;
    std::filesystem::remove(stripped);
}

TEST_F(GdbOnBoard, RefusedMemoryReadTellsWhyOnAsking) {
    // gdb shows a refused read as "Cannot access memory"; the server keeps the board's reason
    // (gdb reads an x/b a byte at a time).
    const GdbRun run = gdb({"x/2xb 0x40000022", "monitor why", "x/xw 0x30000000", "monitor why"});
    EXPECT_TRUE(contains(run.output, "Cannot access memory at address 0x40000022")) << run.output;
    const auto timer =
        run.output.find("cannot read 1 byte at 0x40000022: no timer 0 register at this address\n");
    const auto nothing =
        run.output.find("cannot read 4 bytes at 0x30000000: nothing is mapped at this address\n");
    ASSERT_NE(timer, std::string::npos) << run.output;
    ASSERT_NE(nothing, std::string::npos) << run.output;
    EXPECT_LT(timer, nothing) << run.output;
    EXPECT_FALSE(board_.error()) << board_.error()->message;
}

TEST_F(GdbOnBoard, PeripheralBlocksReadAsTheirRegistersRead) {
    runBoardPastSetup(0.0031);  // in the second period: the counters and flags have moved
    const auto dump = scratchFile("timer0.bin");
    const GdbRun run = gdb({"x/16hx 0x40000000", "x/2xb 0x40000012", "x/4xb 0x40004c00",
                            "dump binary memory " + dump.string() + " 0x40000000 0x40000020",
                            "x/4hx 0x4000001c", "monitor why"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // What each register of timer 0 reads on its own, at its own width, and as gdb shows it.
    std::vector<std::uint8_t> timer;
    for (std::uint32_t at = 0x40000000; at < 0x40000020; at += 2) {
        const auto bytes = board_.readMemory(at, 2);
        timer.insert(timer.end(), bytes.begin(), bytes.end());
    }
    auto shown = [](unsigned value, int digits) {
        std::ostringstream text;
        text << "\t0x" << std::hex << std::setfill('0') << std::setw(digits) << value;
        return text.str();
    };
    auto half = [&](std::size_t offset) {
        return shown(timer[offset] | static_cast<unsigned>(timer[offset + 1]) << 8, 4);
    };
    for (std::size_t line = 0; line < 2; ++line) {
        std::string expected = line == 0 ? "0x40000000:" : "0x40000010:";
        for (std::size_t k = 0; k < 8; ++k) expected += half(16 * line + 2 * k);
        EXPECT_TRUE(contains(run.output, expected + "\n")) << expected << "\n" << run.output;
    }
    const std::string ccr0 = "0x40000012:" + shown(timer[0x12], 2) + shown(timer[0x13], 2);
    EXPECT_TRUE(contains(run.output, ccr0 + "\n")) << ccr0 << "\n" << run.output;
    std::string ports = "0x40004c00:";
    for (const std::uint8_t byte : board_.readMemory(0x40004C00, 4)) ports += shown(byte, 2);
    EXPECT_TRUE(contains(run.output, ports + "\n")) << ports << "\n" << run.output;
    std::ifstream in(dump, std::ios::binary);
    const std::vector<std::uint8_t> dumped((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    EXPECT_EQ(dumped, timer);
    // The timer's expansion register is not modelled: gdb shows the registers before it, and
    // the server tells why it stopped there.
    EXPECT_TRUE(contains(run.output, "0x4000001c:" + half(0x1c) + half(0x1e) +
                                         "\tCannot access memory at address 0x40000020"))
        << run.output;
    EXPECT_TRUE(contains(run.output,
                         "cannot read 2 bytes at 0x40000020: the input divider "
                         "expansion register is not modelled by the board"))
        << run.output;
    std::filesystem::remove(dump);
    EXPECT_FALSE(board_.error()) << board_.error()->message;
}

TEST_F(GdbOnBoard, WatchpointOnRecordFlagFiresWhenRecordEnds) {
    // Set o near the end so the record runs out in a few periods; until then every period step
    // writes t = 1 again, which gdb sees but does not report, as the value does not change.
    const GdbRun run =
        gdb({"break periodStep", "continue", "delete", "monitor time", "set var o = 5995",
             "watch t", "continue", "p o", "p t", "monitor time"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(contains(run.output,
                         "Hardware watchpoint 2: t\n\nOld value = 1 '\\001'\n"
                         "New value = 0 '\\000'\n"))
        << run.output;
    EXPECT_EQ(printedNumbers(run.output), (std::vector<long long>{0, 0})) << run.output;
    const std::vector<board::Cycles> times = reportedTimes(run.output);
    ASSERT_EQ(times.size(), 2u) << run.output;
    // The step at the first stop stores 5996; 5997, 5998, 5999 follow; the fifth step ends it.
    EXPECT_NEAR(static_cast<double>(times[1] - times[0]), 4.0 * kPeriodCycles, 200.0);
    EXPECT_EQ(board_.read<std::uint8_t>("t"), 0u);
    EXPECT_EQ(board_.read<std::uint32_t>("o"), 0u);
}

// A fault the image takes is no stop of its own: gdb is told of it as it happens and finds the
// core in faultISR, as on the device, by a breakpoint there. With stop-at-fault the core halts once
// it has entered the handler, gdb hears why, and the fault status registers read as the fault left
// them.
TEST_F(GdbOnBoard, FaultEntersFaultIsrAndStopsThereOnlyWhenAsked) {
    // udf #0 at timer 2's handler: the first millisecond tick after set-up faults.
    constexpr std::uint8_t kUndefined[] = {0x00, 0xde};
    const std::uint32_t timer2 = board_.image().symbol("timer2").address & ~1u;
    for (const bool stopAtFault : {false, true}) {
        SCOPED_TRACE(stopAtFault);
        board_.reset();
        board_.setStopAtFault(stopAtFault);
        ASSERT_EQ(board_.runUntilIdle(), board::StopReason::Idle);
        board_.writeMemory(timer2, kUndefined);
        const std::vector<std::string> commands =
            stopAtFault ? std::vector<std::string>{"continue", "p $pc == faultISR",
                                                   "p/x *(unsigned *)0xE000ED28",
                                                   "p/x *(unsigned *)0xE000ED2C"}
                        : std::vector<std::string>{"break faultISR", "continue", "delete",
                                                   "p $pc == faultISR"};
        const GdbRun run = gdb(commands);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(contains(run.output, "$1 = true")) << run.output;
        const std::string line = "board: the core entered faultISR at cycle ";
        if (stopAtFault) {
            EXPECT_TRUE(contains(run.output, line)) << run.output;
            EXPECT_TRUE(contains(run.output, "undefined instruction at " + board::hex(timer2)))
                << run.output;
            EXPECT_TRUE(contains(run.output, "SIGTRAP")) << run.output;
            // CFSR: UNDEFINSTR; HFSR: FORCED.
            EXPECT_TRUE(contains(run.output, "$2 = 0x10000\n$3 = 0x40000000\n")) << run.output;
        } else {
            // Told as it happened, while the core ran on into the breakpoint.
            const std::size_t told = run.output.find(line);
            EXPECT_NE(told, std::string::npos) << run.output;
            EXPECT_LT(told, run.output.find("Breakpoint 1, ")) << run.output;
            EXPECT_FALSE(contains(run.output, "SIGTRAP")) << run.output;
        }
        EXPECT_FALSE(board_.error()) << board_.error()->message;
        ASSERT_TRUE(board_.fault());
        EXPECT_EQ(board_.fault()->handler, "faultISR");
    }
}

}  // namespace
}  // namespace debuglink
