// The board holds flash and RAM itself and copies to and from them without the engine: what is
// written reads back and runs, and code rewritten after it ran runs as written once the engine
// has been told to forget its translation (as a debugger's write does).
#include <gtest/gtest.h>

#include <cstdint>

#include "board/engine/Emulator.h"

namespace board::testing {
namespace {

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kCode = kRam + 0x100;

// movs r0, #value; b . (the hook stops the run at the branch)
void writeProgram(Emulator& emulator, std::uint8_t value) {
    const std::uint8_t program[] = {value, 0x20, 0xFE, 0xE7};
    emulator.write(kCode, program, sizeof program);
}

struct StopAtBranch {
    void onCode(std::uint32_t pc) {
        if (pc == kCode + 2) emulator->stop();
    }
    Emulator* emulator = nullptr;
};

TEST(EngineMemoryTest, WritesReadBackBeforeAndAfterCodeRan) {
    Emulator emulator;
    emulator.mapMemory(kRam, 0x1000, UC_PROT_ALL);
    const std::uint32_t word = 0x12345678;
    emulator.write(kRam + 0x10, &word, sizeof word);
    EXPECT_EQ(emulator.read32(kRam + 0x10), word);
    StopAtBranch hook{&emulator};
    emulator.hookCode<&StopAtBranch::onCode>(hook);
    writeProgram(emulator, 7);
    ASSERT_EQ(emulator.start(kCode), std::nullopt);
    EXPECT_EQ(emulator.reg(UC_ARM_REG_R0), 7u);
    const std::uint32_t other = 0xCAFEF00D;
    emulator.write(kRam + 0x14, &other, sizeof other);
    EXPECT_EQ(emulator.read32(kRam + 0x14), other);
}

TEST(EngineMemoryTest, CodeRewrittenAfterItRanRunsAsWrittenOnceForgotten) {
    Emulator emulator;
    emulator.mapMemory(kRam, 0x1000, UC_PROT_ALL);
    StopAtBranch hook{&emulator};
    emulator.hookCode<&StopAtBranch::onCode>(hook);
    writeProgram(emulator, 7);
    ASSERT_EQ(emulator.start(kCode), std::nullopt);
    ASSERT_EQ(emulator.reg(UC_ARM_REG_R0), 7u);
    writeProgram(emulator, 9);
    emulator.forgetCode(kCode, 4);
    ASSERT_EQ(emulator.start(kCode), std::nullopt);
    EXPECT_EQ(emulator.reg(UC_ARM_REG_R0), 9u);
}

}  // namespace
}  // namespace board::testing
