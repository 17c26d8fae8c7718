// `pulseboard run` on an image that faults: the real command on the real image with one handler
// patched to an undefined instruction, or to a BKPT with no debugger attached. The image enters
// faultISR and spins there, the board runs on, and the summary and the JSON say which handler
// since which cycle and why.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <span>
#include <string>

#include "Files.h"
#include "JsonReader.h"
#include "PatchedImage.h"
#include "Pulseboard.h"
#include "TempDir.h"
#include "board/Types.h"
#include "elfimage/elf_image.hpp"

namespace boardcli {
namespace {

// Timer 2's handler, which runs every millisecond, faults at its first instruction.
constexpr std::uint8_t kUndefined[] = {0x00, 0xde};   // udf #0
constexpr std::uint8_t kBreakpoint[] = {0x00, 0xbe};  // bkpt #0

std::string timer2Address() {
    const elfimage::ElfImage image(PULSETACH_ELF);
    return board::hex(image.findSymbol("timer2")->value & ~1u);
}

class RunFault : public ::testing::Test {
  protected:
    void SetUp() override { writePatchedImage(PULSETACH_ELF, image, "timer2", kUndefined); }
    const qbtest::TempDir dir;
    const std::filesystem::path image = dir.path() / "faulting.elf";
    const std::string json = (dir.path() / "run.json").string();
};

struct Patch {
    const char* name;
    std::span<const std::uint8_t> bytes;
    const char* cause;  // followed by the address
    const char* causeEnd;
};

const Patch kPatches[] = {
    {"Undefined", kUndefined, "undefined instruction at ", ""},
    // No debugger takes the breakpoint's debug event: the core escalates it to hard fault.
    {"BreakpointWithoutDebugger", kBreakpoint, "breakpoint instruction (BKPT) at ",
     " with halting debug disabled (DHCSR.C_DEBUGEN clear) and no debug monitor"},
};

class RunFaultKind : public ::testing::TestWithParam<Patch> {
  protected:
    void SetUp() override { writePatchedImage(PULSETACH_ELF, image, "timer2", GetParam().bytes); }
    const qbtest::TempDir dir;
    const std::filesystem::path image = dir.path() / "faulting.elf";
    const std::string json = (dir.path() / "run.json").string();
};

TEST_P(RunFaultKind, TheImageSpinsInFaultIsrAndTheSummarySaysSinceWhenAndWhy) {
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--seconds", "0.05", "--json", json, image.string()});
    EXPECT_EQ(result.status, 1);
    const std::string cause = GetParam().cause + timer2Address() + GetParam().causeEnd;
    EXPECT_NE(result.err.find("the image took a fault: " + cause), std::string::npos) << result.err;
    std::smatch line;
    ASSERT_TRUE(std::regex_search(result.out, line,
                                  std::regex("fault     faultISR since cycle (\\d+): (.*)\n")))
        << result.out;
    EXPECT_EQ(line[2].str(), cause);

    const JsonValue run = parseJson(qbtest::readFile(json));
    // The board ran on to the end: the fault is the image's, not the board's.
    EXPECT_EQ(run["stopped"].string(), "time reached");
    EXPECT_NEAR(run["simulated_seconds"].number(), 0.05, 1e-5);
    EXPECT_TRUE(run["board_error"].isNull());
    const JsonValue& fault = run["fault"];
    EXPECT_EQ(fault["handler"].string(), "faultISR");
    EXPECT_EQ(fault["cause"].string(), cause);
    EXPECT_EQ(fault["cycle"].number(), std::stod(line[1].str()));
    // The record stood still from the fault on: the period step is held off by the hard fault.
    EXPECT_EQ(run["record"]["state"].string(), "recording");
}

INSTANTIATE_TEST_SUITE_P(Patches, RunFaultKind, ::testing::ValuesIn(kPatches),
                         [](const ::testing::TestParamInfo<Patch>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(RunFault, StopAtFaultEndsTheRunInTheHandler) {
    const qbtest::ProcessResult result = runPulseboard(
        {"run", "--seconds", "0.05", "--stop-at-fault", "--json", json, image.string()});
    EXPECT_EQ(result.status, 1);
    const JsonValue run = parseJson(qbtest::readFile(json));
    EXPECT_EQ(run["stopped"].string(), "fault");
    EXPECT_TRUE(run["board_error"].isNull());
    EXPECT_EQ(run["fault"]["handler"].string(), "faultISR");
    // Timer 2 first runs about a millisecond after the set-up: the run ends there, not at 50 ms.
    EXPECT_LT(run["simulated_seconds"].number(), 0.02);
    // The cycle the run ended at is the entry's end: the fault's cycle and its cost.
    EXPECT_GT(run["cycles"].number(), run["fault"]["cycle"].number());
}

}  // namespace
}  // namespace boardcli
