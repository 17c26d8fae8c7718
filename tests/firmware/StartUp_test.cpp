// From reset to main: what the start-up runtime has done by the time main runs, whatever state
// the board was in before the reset.
#include <optional>

#include "OnBoard.h"

namespace onboard {
namespace {

constexpr std::uint32_t kFpuFullAccess = 0x00F00000;  // CPACR: coprocessors 10 and 11, full access

class StartUp : public ImageOnBoard {};

TEST_F(StartUp, FpuAccessIsGrantedBeforeMainByTheRuntimeAlone) {
    ASSERT_TRUE(runTo("main"));
    EXPECT_TRUE(board.systemControl().fpuEnabled());
    EXPECT_EQ(board.systemControl().cpacr() & kFpuFullAccess, kFpuFullAccess);
    // Before main, the runtime's read-modify-write of CPACR is its only peripheral access
    // besides the watchdog hold of its pre-initialisation hook, which follows it.
    const auto& records = board.accessLog().records();
    ASSERT_EQ(records.size(), 3u);
    const Code runtimeStart = code("runtimeStart");
    for (std::size_t index = 0; index < 2; ++index) {
        const AccessRecord& record = records[index];
        EXPECT_EQ(record.address, address::cpacr);
        EXPECT_EQ(record.width, 32u);
        EXPECT_TRUE(runtimeStart.contains(record.pc)) << std::hex << record.pc;
    }
    EXPECT_FALSE(records[0].write);
    EXPECT_TRUE(records[1].write);
    EXPECT_EQ(records[1].value, records[0].value | kFpuFullAccess);
    EXPECT_EQ(records[2].address, address::watchdogControl);
    EXPECT_TRUE(code("startupPreInit").contains(records[2].pc)) << std::hex << records[2].pc;
}

// The variables are checked at main's entry on a board fresh from power-up (RAM full of a fill
// pattern) and on one reset after the image has run and the host has written its variables.
class VariablesAtMain : public ImageOnBoard, public ::testing::WithParamInterface<bool> {};

TEST_P(VariablesAtMain, HoldTheirInitialValues) {
    if (GetParam()) {
        board.addPulseSource(board::PulseProfile::fixed(20'000.0));
        ASSERT_TRUE(runToIdle());
        board.write<std::uint32_t>("z", 1234);
        board.write<std::uint32_t>("l", 77);
        ASSERT_TRUE(runSteps(20));
        ASSERT_NE(board.read<std::uint32_t>("o"), 0u);
        ASSERT_NE(bits(board.read<float>("i", 5)), 0u);
        board.reset();
        log.restart();
    } else {
        ASSERT_EQ(board.read<std::uint32_t>("x"), 0xA5A5A5A5u) << "RAM as it comes up";
    }
    ASSERT_TRUE(runTo("main"));
    EXPECT_EQ(board.read<std::uint32_t>("x"), 0u);
    EXPECT_EQ(board.read<std::uint32_t>("z"), 0u);
    EXPECT_EQ(bits(board.read<float>("y")), 0u);
    EXPECT_EQ(board.read<std::uint8_t>("t"), 0u);
    EXPECT_EQ(board.read<std::uint32_t>("o"), 0u);
    EXPECT_EQ(board.read<std::uint32_t>("l"), 0u);
    const std::vector<float> samples = record();
    std::size_t nonZero = 0;
    for (float sample : samples) nonZero += bits(sample) != 0 ? 1u : 0u;
    EXPECT_EQ(nonZero, 0u) << "elements of i not 0.0";
}

INSTANTIATE_TEST_SUITE_P(StartUp, VariablesAtMain, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "AfterAReset" : "AtPowerUp"; });

// The runtime sets the stack pointer itself, so a start from a debugger that left SP elsewhere
// (or misaligned) reaches main on the right stack just as a start from the vector table does.
struct StackCase {
    const char* name;
    std::optional<std::uint32_t> spBeforeStart;  // none: the value reset loads from entry 0
};

class StackAtMain : public ImageOnBoard, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackAtMain, StartsAtTheTopOfRam) {
    EXPECT_EQ(board.readRegister(board::CoreRegister::SP), stackTop) << "from vector entry 0";
    if (GetParam().spBeforeStart) {
        board.writeRegister(board::CoreRegister::SP, *GetParam().spBeforeStart);
    }
    ASSERT_TRUE(runTo("runtimeInit"));
    EXPECT_EQ(board.readRegister(board::CoreRegister::SP), stackTop);

    ASSERT_TRUE(runTo("main"));
    const std::uint32_t sp = board.readRegister(board::CoreRegister::SP);
    EXPECT_EQ(sp % 8, 0u);
    // Only the runtime's own small frame (r3 and lr) lies above main's; the zero fill saved six
    // registers below it for a while.
    EXPECT_EQ(sp, stackTop - 8);
    EXPECT_EQ(board.deepestStack(), 8u + 24u);
}

INSTANTIATE_TEST_SUITE_P(StartUp, StackAtMain,
                         ::testing::Values(StackCase{"FromTheVectorTable", std::nullopt},
                                           StackCase{"LeftLowByADebugger", 0x20008004},
                                           StackCase{"LeftMisaligned", 0x2000FFF3}),
                         CaseName());

}  // namespace
}  // namespace onboard
