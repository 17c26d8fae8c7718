// `pulseboard run` on images that are not pulsetach: small programs of ours (the board's test
// programs) run by the real command. The summary says which rule found the stack, lists resets
// and faults, reads --watch symbols and samples them into --csv; --json keeps every key with
// null for the firmware's variables; --semihosting serves the calls and hands over the exit
// status; a file operation that would leave --semihosting-root is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Files.h"
#include "JsonReader.h"
#include "Pulseboard.h"
#include "TempDir.h"
#include "pulseboard/WatchList.h"

namespace boardcli {
namespace {

std::string program(const std::string& name) {
    return std::string(BOARD_TEST_PROGRAMS) + "/" + name + ".elf";
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool hasLineStarting(const std::string& text, const std::string& start) {
    for (const std::string& line : linesOf(text)) {
        if (line.rfind(start, 0) == 0) return true;
    }
    return false;
}

struct StackCase {
    const char* program;
    const char* line;  // the summary's stack line from "from"
    const char* rule;  // --json's
};

void PrintTo(const StackCase& c, std::ostream* out) {
    *out << c.program;
}

class AnyImageStack : public ::testing::TestWithParam<StackCase> {};

TEST_P(AnyImageStack, SummaryAndJsonSayWhichRuleFoundTheStack) {
    const qbtest::TempDir dir;
    const std::string json = (dir.path() / "run.json").string();
    const qbtest::ProcessResult run =
        runPulseboard({"run", "--seconds", "0.001", "--json", json, program(GetParam().program)});
    EXPECT_NE(run.out.find(GetParam().line), std::string::npos) << run.out << run.err;
    EXPECT_EQ(parseJson(qbtest::readFile(json))["stack"]["rule"].string(), GetParam().rule);
}

INSTANTIATE_TEST_SUITE_P(
    Conventions, AnyImageStack,
    ::testing::Values(
        StackCase{"semihosting_counter", "0x2000fe00 to 0x20010000 (from stack_bottom/stack_top)",
                  "stack_bottom/stack_top"},
        StackCase{"faults_limit_top", "0x2000f000 to 0x20010000 (from __StackLimit/__StackTop)",
                  "__StackLimit/__StackTop"},
        StackCase{"faults_estack_size", "0x2000f800 to 0x20010000 (from _estack/_Min_Stack_Size)",
                  "_estack/_Min_Stack_Size"},
        StackCase{"faults_estack", " to 0x2000c000 (from _estack/RAM data)", "_estack/RAM data"},
        StackCase{"faults_no_stack", " to 0x20010000 (from vector table)", "vector table"}),
    [](const ::testing::TestParamInfo<StackCase>& param) {
        return std::string(param.param.program);
    });

TEST(AnyImage, StackPointerOutsideRamIsRefused) {
    const qbtest::ProcessResult run =
        runPulseboard({"run", "--seconds", "0.001", program("faults_stack_outside")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("the initial stack pointer 0x30000000 in the vector table lies outside "
                           "RAM [0x20000000, 0x20010000)"),
              std::string::npos)
        << run.err;
}

TEST(AnyImage, WatchedSymbolsAreReadAndSampledWithoutTheFirmwaresVariables) {
    const qbtest::TempDir dir;
    const std::string csv = (dir.path() / "watch.csv").string();
    const std::string json = (dir.path() / "run.json").string();
    const qbtest::ProcessResult run =
        runPulseboard({"run", "--seconds", "0.01", "--watch", "counter", "--watch-every", "0.002",
                       "--csv", csv, "--json", json, program("semihosting_counter")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const char* firmwareLine : {"windows", "record", "latest", "PWM", "variables"}) {
        EXPECT_FALSE(hasLineStarting(run.out, firmwareLine)) << firmwareLine << "\n" << run.out;
    }
    EXPECT_TRUE(hasLineStarting(run.out, "reset     none")) << run.out;
    EXPECT_TRUE(hasLineStarting(run.out, "fault     none")) << run.out;
    const std::vector<std::string> rows = linesOf(qbtest::readFile(csv));
    ASSERT_EQ(rows.size(), 7u) << qbtest::readFile(csv);  // the header, 0 s to 0.01 s
    EXPECT_EQ(rows[0], "time_s,counter");
    EXPECT_EQ(rows[1].rfind("0.000000,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[6].rfind("0.010000,", 0), 0u) << rows[6];
    // The program counts on for ever: each sample above the last, the end value the last row's.
    std::uint64_t last = 0;
    for (std::size_t k = 2; k < rows.size(); ++k) {
        const std::uint64_t value = std::stoull(rows[k].substr(rows[k].find(',') + 1));
        EXPECT_GT(value, last) << rows[k];
        last = value;
    }
    const std::string endValue = rows.back().substr(rows.back().find(',') + 1);
    EXPECT_TRUE(hasLineStarting(run.out, "watch     counter = " + endValue)) << run.out;
    const JsonValue summary = parseJson(qbtest::readFile(json));
    for (const char* name : {"x", "y", "z", "t", "o", "l"}) {
        EXPECT_TRUE(summary["variables"][name].isNull()) << name;
    }
    for (const char* key : {"state", "samples", "started", "completed"}) {
        EXPECT_TRUE(summary["record"][key].isNull()) << key;
    }
    EXPECT_EQ(summary["watch"]["counter"].number(), static_cast<double>(last));
    EXPECT_TRUE(summary["exit_status"].isNull());
}

TEST(AnyImage, WatchOfAMissingSymbolAndTheRecordsOutputsAreRefused) {
    const qbtest::TempDir dir;
    const std::string csv = (dir.path() / "out.csv").string();
    const qbtest::ProcessResult missing =
        runPulseboard({"run", "--watch", "nowhere", program("semihosting_counter")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--watch: the image has no symbol 'nowhere'"), std::string::npos)
        << missing.err;
    const qbtest::ProcessResult record =
        runPulseboard({"run", "--csv", csv, program("semihosting_counter")});
    EXPECT_EQ(record.status, 2);
    EXPECT_NE(record.err.find("--csv writes the firmware's record, which this image does not have"),
              std::string::npos)
        << record.err;
}

TEST(AnyImage, EachResetIsInTheSummaryAndTheJson) {
    // The watchdog program leaves the watchdog running; with RAM's fill as its case number it
    // faults and spins in the handler, and the watchdog resets it every 2^15 cycles.
    const qbtest::TempDir dir;
    const std::string json = (dir.path() / "run.json").string();
    const qbtest::ProcessResult run =
        runPulseboard({"run", "--seconds", "0.05", "--json", json, program("watchdog")});
    EXPECT_TRUE(hasLineStarting(run.out, "reset     watchdog at cycle 32768 (0.010923 s)"))
        << run.out;
    EXPECT_TRUE(hasLineStarting(run.out, "reset     watchdog at cycle 131072")) << run.out;
    const JsonValue summary = parseJson(qbtest::readFile(json));
    const JsonList& resets = summary["resets"].list();
    ASSERT_EQ(resets.size(), 4u);
    EXPECT_EQ(resets[3]["cycle"].number(), 131072.0);
    EXPECT_EQ(resets[3]["cause"].string(), "watchdog");
}

TEST(AnyImage, BareCommandListsResetsAndFaultsTheFirstTenAndTheLast) {
    const qbtest::ProcessResult run = runPulseboard({program("watchdog")});
    EXPECT_TRUE(hasLineStarting(run.out, "reset     watchdog at cycle 32768 (0.010923 s)"))
        << run.out;
    EXPECT_TRUE(hasLineStarting(run.out, "reset     ... ")) << run.out;
    EXPECT_TRUE(hasLineStarting(run.out, "fault     bus_fault_handler entered at cycle 19: "))
        << run.out;
    EXPECT_TRUE(hasLineStarting(run.out, "fault     bus_fault_handler since cycle ")) << run.out;
    std::size_t resets = 0;
    for (const std::string& line : linesOf(run.out)) resets += line.rfind("reset", 0) == 0;
    EXPECT_EQ(resets, 12u) << run.out;  // ten, the count of the rest, the last
}

struct ValueCase {
    std::vector<std::uint8_t> bytes;
    const char* text;
};

TEST(AnyImage, WatchedValuesAreNumbersOfTheirSizeElseBytes) {
    const ValueCase cases[] = {
        {{0x2a}, "42"},
        {{0x34, 0x12}, "4660"},
        {{0x78, 0x56, 0x34, 0x12}, "305419896"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "18446744073709551615"},
        {{0x01, 0x02, 0xab}, "0x01 0x02 0xab"},
    };
    for (const ValueCase& c : cases) EXPECT_EQ(pulseboard::formatValue(c.bytes), c.text);
}

struct SemihostingCase {
    const char* name;
    const char* program;
    bool semihosting;
    int status;
    const char* out;  // in standard output
    const char* err;  // in standard error; "" for nothing in particular
};

void PrintTo(const SemihostingCase& c, std::ostream* out) {
    *out << c.name;
}

class AnyImageSemihosting : public ::testing::TestWithParam<SemihostingCase> {};

TEST_P(AnyImageSemihosting, ServesTheCallsAndReturnsTheProgramsStatus) {
    const SemihostingCase& c = GetParam();
    std::vector<std::string> args = {"run", "--seconds", "0.1"};
    if (c.semihosting) args.push_back("--semihosting");
    args.push_back(program(c.program));
    const qbtest::ProcessResult run = runPulseboard(args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AnyImageSemihosting,
    ::testing::Values(
        SemihostingCase{"ExitZero", "semihosting_exit", true, 0,
                        "hello from semihosting\nimage     ", "on stderr\n"},
        SemihostingCase{"ExitZeroSummary", "semihosting_exit", true, 0,
                        "stopped: the program exited\n", ""},
        SemihostingCase{"ExitExtended", "semihosting_exit_extended", true, 3,
                        "exit      the program exited with status 3, which pulseboard run returns",
                        ""},
        SemihostingCase{"ExitWithError", "semihosting_exit_error", true, 1,
                        "exit      the program exited with status 1", ""},
        SemihostingCase{"UnknownOperation", "semihosting_unknown", true, 1, "stopped: guest error",
                        "guest error: semihosting operation 0x99 is unknown (BKPT 0xAB at 0x"},
        SemihostingCase{"FilesWithoutRoot", "semihosting_escape", true, 1, "stopped: guest error",
                        "semihosting SYS_OPEN \"../outside.txt\": file operations are off"},
        // Without the option the call is a breakpoint instruction no debugger takes.
        SemihostingCase{"Off", "semihosting_exit", false, 1,
                        "fault     bus_fault_handler since cycle",
                        "the image took a fault: breakpoint instruction (BKPT) at 0x"}),
    [](const ::testing::TestParamInfo<SemihostingCase>& param) {
        return std::string(param.param.name);
    });

TEST(AnyImage, SemihostingPathOutOfTheRootIsRefused) {
    const qbtest::TempDir dir;
    const std::filesystem::path root = dir.path() / "root";
    std::filesystem::create_directory(root);
    const qbtest::ProcessResult run =
        runPulseboard({"run", "--seconds", "0.1", "--semihosting", "--semihosting-root",
                       root.string(), program("semihosting_escape")});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("semihosting SYS_OPEN \"../outside.txt\": refused, a path with .. may "
                           "not leave the semihosting root " +
                           root.string()),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside.txt"));
}

TEST(AnyImage, SemihostingRootIsAnOptionOfSemihosting) {
    const qbtest::ProcessResult run =
        runPulseboard({"run", "--semihosting-root", "/tmp", program("semihosting_exit")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--semihosting-root is the folder of --semihosting's file operations"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace boardcli
