// The interrupt controller model on its own: enables and the pending state of level requests.
#include "board/models/Nvic.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

// Drives the model with no core behind it: the tests play the core's part themselves, calling
// acknowledge where a handler would be entered and complete where it would return.
class NvicTest : public ::testing::Test {
  protected:
    void SetUp() override { nvic.reset(); }
    // Takes the full bus address, as a program would use it; the model itself is given the offset
    // from Nvic::kBase.
    void write(std::uint32_t address, std::uint32_t value, unsigned width = 32) {
        nvic.write(address - Nvic::kBase, guestWrite(address, width, value));
    }
    std::uint32_t read(std::uint32_t address) {
        return nvic.read(address - Nvic::kBase, guestRead(address, 32));
    }

    // Declared before nvic, which is constructed with a reference to it.
    RecordingFaults faults;
    Nvic nvic{faults};
};

TEST_F(NvicTest, SetEnableIgnoresZeroBits) {
    write(0xE000E100, 0x00000100);  // IRQ 8
    // Bit n % 32 of word n / 32: 38 is bit 6 of the second word, hence 0x40.
    write(0xE000E104, 0x00000040);  // IRQ 38
    write(0xE000E100, 0x00001000);  // IRQ 12: IRQ 8 stays enabled
    EXPECT_EQ(read(0xE000E100), 0x00001100u);
    EXPECT_EQ(read(0xE000E104), 0x00000040u);
    write(0xE000E180, 0x00000100);  // clear-enable IRQ 8
    EXPECT_EQ(read(0xE000E100), 0x00001000u);
    EXPECT_TRUE(faults.errors.empty());
}

TEST_F(NvicTest, StandingLevelPendsAgainWhenItsHandlerCompletes) {
    nvic.setIrqLevel(8, true);
    EXPECT_EQ(nvic.pending(), 1u << 8);
    nvic.acknowledge(8);
    EXPECT_EQ(nvic.pending(), 0u);
    EXPECT_EQ(read(0xE000E300), 1u << 8);  // active
    nvic.complete(8);
    // The line is still high, so completion pends the request again without a new edge.
    EXPECT_EQ(nvic.pending(), 1u << 8);
    nvic.acknowledge(8);
    nvic.setIrqLevel(8, false);  // the handler clears the flag
    nvic.complete(8);
    EXPECT_EQ(nvic.pending(), 0u);
}

TEST_F(NvicTest, RequestRaisedWhileActiveIsLatched) {
    nvic.setIrqLevel(38, true);
    nvic.acknowledge(38);
    nvic.setIrqLevel(38, false);
    nvic.setIrqLevel(38, true);  // a new edge during the handler
    nvic.setIrqLevel(38, false);
    nvic.complete(38);
    // The line is low by now; the edge seen while active is what keeps the request.
    EXPECT_EQ(nvic.pending(), std::uint64_t{1} << 38);
}

TEST_F(NvicTest, ClearPendingDoesNotOutliveAStandingLine) {
    nvic.setIrqLevel(12, true);
    write(0xE000E280, 1u << 12);
    // The clear has no lasting effect while the line is high.
    EXPECT_EQ(nvic.pending(), 1u << 12);
    nvic.setIrqLevel(12, false);
    write(0xE000E280, 1u << 12);
    EXPECT_EQ(nvic.pending(), 0u);
    write(0xE000E200, 1u << 3);  // set-pending by software
    EXPECT_EQ(read(0xE000E200), 1u << 3);
}

TEST_F(NvicTest, LowestEnabledPendingNumberComesFirst) {
    nvic.setIrqLevel(38, true);
    nvic.setIrqLevel(12, true);
    nvic.setIrqLevel(8, true);
    // Three requests are pending, but none is enabled yet.
    EXPECT_FALSE(nvic.nextPending());
    write(0xE000E104, 0x40);
    EXPECT_EQ(nvic.nextPending(), 38u);
    write(0xE000E100, 0x1100);
    EXPECT_EQ(nvic.nextPending(), 8u);
    nvic.acknowledge(8);
    // IRQ 8 is active now, no longer pending, so 12 comes before 38.
    EXPECT_EQ(nvic.nextPending(), 12u);
}

TEST_F(NvicTest, AccessesOutsideItsModelAreGuestErrors) {
    write(0xE000E100, 0x100, 16);
    write(0xE000E108, 1);  // ISER2: there is no IRQ 64
    write(0xE000E300, 1);  // IABR0 is read-only
    ASSERT_EQ(faults.errors.size(), 3u);
    EXPECT_EQ(faults.errors[0].rfind("the NVIC ISER0 register is 32-bit", 0), 0u);
    EXPECT_EQ(faults.errors[1].rfind("no NVIC register at this address", 0), 0u);
    EXPECT_EQ(faults.errors[2].rfind("the NVIC IABR0 register is read-only", 0), 0u);
    // The refused 16-bit write would have enabled IRQ 8 had it taken effect.
    EXPECT_EQ(nvic.enabled(), 0u);
}

}  // namespace
}  // namespace board::testing
