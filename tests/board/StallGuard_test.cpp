// The engine's runs are bounded in wall-clock time only where the engine makes no progress: a
// run that retries an instruction it cannot fetch ends with a reason, and a long run that makes
// progress is never cut short.
#include "board/engine/StallGuard.h"

#include <gtest/gtest.h>

#include <chrono>

#include "board/engine/Emulator.h"

namespace board::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kSystem = 0xE000E000;  // never executable on this core

// Hooks as the board sets them, without the board: an exception hook that swallows what the
// engine raises (so the engine retries the instruction), and a code hook that stops the run
// after `runFor` of wall-clock time.
struct Hooks {
    void onCode(std::uint32_t) {
        ++instructions;
        if (Clock::now() - started > runFor) emulator->stop();
    }
    void onInterrupt(std::uint32_t) { ++exceptions; }

    Emulator* emulator = nullptr;
    Clock::time_point started = Clock::now();
    Clock::duration runFor{};
    std::uint64_t instructions = 0;
    std::uint64_t exceptions = 0;
};

std::uint64_t noRead(uc_engine*, std::uint64_t, unsigned, void*) {
    return 0;
}
void noWrite(uc_engine*, std::uint64_t, unsigned, std::uint64_t, void*) {}

class StallGuardTest : public ::testing::Test {
  protected:
    StallGuardTest() {
        emulator.mapMemory(kRam, 0x1000, UC_PROT_ALL);
        emulator.mapMmio(kSystem, 0x1000, noRead, noWrite, nullptr);
        const std::uint8_t branchToSelf[] = {0xFE, 0xE7};  // b .
        emulator.write(kRam, branchToSelf, sizeof branchToSelf);
        hooks.emulator = &emulator;
        emulator.hookCode<&Hooks::onCode>(hooks);
        emulator.hookInterrupt<&Hooks::onInterrupt>(hooks);
    }

    Emulator emulator;
    Hooks hooks;
};

TEST_F(StallGuardTest, RunThatNeverBeginsAnInstructionEndsWithAReason) {
    hooks.runFor = std::chrono::hours(1);
    const auto started = Clock::now();
    const std::optional<std::string> failure = emulator.start(kSystem);
    const auto took = Clock::now() - started;
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("the core is stuck: no instruction began for 300 ms"),
              std::string::npos)
        << *failure;
    EXPECT_EQ(hooks.instructions, 0u);
    EXPECT_GT(hooks.exceptions, 0u);  // the engine kept trying
    EXPECT_GE(took, StallGuard::kStallLimit);
    EXPECT_LT(took, std::chrono::seconds(5));  // a safety limit, not a speed goal
    // The engine runs again afterwards.
    hooks.started = Clock::now();
    hooks.runFor = std::chrono::milliseconds(10);
    EXPECT_EQ(emulator.start(kRam), std::nullopt);
    EXPECT_GT(hooks.instructions, 0u);
}

TEST_F(StallGuardTest, LongRunThatMakesProgressIsNotStopped) {
    hooks.runFor = 3 * StallGuard::kStallLimit;
    EXPECT_EQ(emulator.start(kRam), std::nullopt);
    EXPECT_GE(Clock::now() - hooks.started, hooks.runFor);
}

}  // namespace
}  // namespace board::testing
