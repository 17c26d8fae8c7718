// What the board does not model stops the run with a message that names what went wrong, the
// address, the width and the PC of the instruction; nothing is silently ignored. An access where
// the device has something the board lacks is such a gap, never a fault of the program
// (FaultDetection_test has those).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace board::testing {
namespace {

struct FaultCase {
    std::uint32_t selector;
    const char* label;  // the faulting instruction
    std::vector<std::string> fragments;
};

class GuestErrorTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(GuestErrorTest, StopsTheRunAtTheFaultingInstruction) {
    const FaultCase& c = GetParam();
    Board board(program("faults"));
    select(board, c.selector);
    EXPECT_EQ(board.runFor(10'000), StopReason::Error);
    ASSERT_TRUE(board.error());
    const std::uint32_t pc = label(board, std::string("fault_") + c.label);
    EXPECT_EQ(board.error()->pc, pc);
    const std::string& message = board.error()->message;
    for (const std::string& fragment : c.fragments) {
        EXPECT_NE(message.find(fragment), std::string::npos)
            << "'" << fragment << "' in: " << message;
    }
    EXPECT_NE(message.find("PC " + hex(pc)), std::string::npos) << message;
    // A board with an error does not run again until it is reset.
    EXPECT_EQ(board.runFor(10), StopReason::Error);
}

const FaultCase kFaults[] = {
    {0,
     "width",
     {"the timer 0 control register is 16-bit", "8-bit read of 0x40000000", "(timer 0 control)"}},
    {1,
     "wide_port",
     {"the ports P1 output register is 8-bit", "16-bit write of 0x0000 to 0x40004c02"}},
    {2,
     "no_peripheral",
     {"no peripheral is modelled at this address", "32-bit read of 0x40000400"}},
    {3, "no_register", {"no timer 0 register at this address", "16-bit read of 0x40000022"}},
    {4,
     "code_gap",
     {"nothing is mapped at this address", "the code region beyond flash", "gap of the board",
      "32-bit read of 0x00200000"}},
    // 5, the watchdog write without its password, resets the board: WatchdogRun_test.
    {6,
     "alias_gap",
     {"nothing is mapped at this address", "the peripherals' bit-band alias",
      "32-bit read of 0x42008000"}},
    {7, "flash", {"flash is not writable", "32-bit write", "to 0x00000100"}},
    {8, "ram", {"RAM outside the image's variables and its stack", "32-bit write", "0x20008000"}},
    {9,
     "private_bus_gap",
     {"nothing is mapped at this address", "the private peripheral bus", "0xe0000000"}},
    {10, "read_only", {"the ports P1 input register is read-only", "8-bit write", "0x40004c00"}},
    {11, "tuning", {"DCO tuning other than 0 is not modelled", "0x00040001 to 0x40010404"}},
    {12,
     "active_state",
     {"changing an exception's active state through SHCSR is not modelled",
      "32-bit write of 0x00000001 to 0xe000ed24", "(system control SHCSR)"}},
    {13, "vector_write", {"the timer 0 vector register is read-only", "16-bit write"}},
    {14, "fetch", {"instruction fetch from 0x01000000", "the code region beyond flash"}},
};

INSTANTIATE_TEST_SUITE_P(Faults, GuestErrorTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.label);
                         });

TEST(GuestErrorTest, ResetClearsTheErrorAndTheProgramRunsAgain) {
    Board board(program("faults"));
    select(board, 0);
    ASSERT_EQ(board.runFor(10'000), StopReason::Error);
    board.reset();
    EXPECT_FALSE(board.error());
    EXPECT_EQ(board.cycles(), 0u);
    EXPECT_EQ(board.runFor(10'000), StopReason::Error);  // the same case again
}

// Write watchpoints in RAM and the RAM guard share the engine's page protection: a watchpoint
// set and taken off over a guarded page leaves the page guarded.
TEST(GuestErrorTest, AWatchpointTakenOffLeavesTheRamGuardInPlace) {
    Board board(program("faults"));
    select(board, 8);
    const int watch = board.addWatchpoint(0x20008000, 4, WatchKind::Write);
    board.removeWatchpoint(watch);
    ASSERT_EQ(board.runFor(10'000), StopReason::Error);
    EXPECT_NE(board.error()->message.find("RAM outside the image's variables"), std::string::npos)
        << board.error()->message;
}

TEST(GuestErrorTest, FloatingPointRunsOnceCpacrGrantsTheCoprocessors) {
    Board board(program("exceptions"));
    select(board, 1);  // grants CP10 and CP11, then uses the FPU
    EXPECT_EQ(board.runUntilIdle(), StopReason::Idle);
    EXPECT_FALSE(board.error()) << board.error()->message;
}

}  // namespace
}  // namespace board::testing
