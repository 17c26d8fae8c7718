// The clock system model: the key, the lock, and the DCO frequency that sets the board's clock.
#include "board/models/ClockSystem.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "board/models/ChipLayout.h"

namespace board::testing {
namespace {

class ClockSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock.reset();
        changes.clear();
    }
    void write(std::uint32_t offset, std::uint32_t value, unsigned width = 32) {
        clock.write(offset, guestWrite(chip::kClockSystem.base + offset, width, value));
    }
    std::uint32_t read(std::uint32_t offset) {
        return clock.read(offset, guestRead(chip::kClockSystem.base + offset, 32));
    }

    // The order matters: the clock is given the faults object and a callback that appends to the
    // changes, so both are declared before it and outlive it.
    RecordingFaults faults;
    std::vector<std::uint32_t> changes;
    ClockSystem clock{faults, [this](std::uint32_t hz) { changes.push_back(hz); }};
};

// Control 0 first selects range 0, which is 1.5 MHz, then range 4, which is 1.5 MHz * 2^4 = 24
// MHz. The write to control 1 and the closing key write report no further change, so two entries
// are expected.
TEST_F(ClockSystemTest, TheSetUpSequenceGivesTheNominal24MHz) {
    EXPECT_EQ(clock.mainClockHz(), 3'000'000u);
    write(ClockSystem::kKey, 0x695A);
    write(ClockSystem::kControl0, 0x00000000);
    write(ClockSystem::kControl0, 0x00040000);
    write(ClockSystem::kControl1, read(ClockSystem::kControl1) | 0x33);
    write(ClockSystem::kKey, 0);
    EXPECT_EQ(clock.mainClockHz(), 24'000'000u);
    EXPECT_EQ(changes, (std::vector<std::uint32_t>{1'500'000, 24'000'000}));
    EXPECT_TRUE(clock.locked());
    EXPECT_TRUE(faults.errors.empty());
}

// The ignored value selects range 4, so a write that slipped through would show as 24 MHz and as
// an entry in the changes.
TEST_F(ClockSystemTest, WritesWhileLockedAreIgnored) {
    write(ClockSystem::kControl0, 0x00040000);
    EXPECT_EQ(read(ClockSystem::kControl0), ClockSystem::kResetControl0);
    EXPECT_EQ(clock.ignoredWrites(), 1u);
    write(ClockSystem::kKey, 0x695A);
    write(ClockSystem::kKey, 0x1234);  // any other value locks again
    write(ClockSystem::kControl0, 0x00040000);
    EXPECT_EQ(clock.ignoredWrites(), 2u);
    EXPECT_EQ(clock.mainClockHz(), 3'000'000u);
    EXPECT_TRUE(changes.empty());
}

TEST_F(ClockSystemTest, KeyReadsBackTheLockState) {
    EXPECT_EQ(read(ClockSystem::kKey), ClockSystem::kLockedReadBack);
    write(ClockSystem::kKey, 0x695A);
    EXPECT_EQ(read(ClockSystem::kKey), ClockSystem::kUnlockKey);
}

TEST_F(ClockSystemTest, RangesDoubleFromOneAndAHalfMegahertz) {
    write(ClockSystem::kKey, 0x695A);
    const std::uint32_t expected[] = {1'500'000,  3'000'000,  6'000'000,
                                      12'000'000, 24'000'000, 48'000'000};
    for (std::uint32_t range = 0; range < 6; ++range) {
        // The range select starts at bit 16; range 5 gives 1.5 MHz * 2^5 = 48 MHz, the highest
        // accepted.
        write(ClockSystem::kControl0, range << 16);
        EXPECT_EQ(clock.mainClockHz(), expected[range]) << "range " << range;
    }
}

TEST_F(ClockSystemTest, SettingsTheBoardDoesNotModelAreGuestErrors) {
    write(ClockSystem::kKey, 0x695A);
    struct Case {
        std::uint32_t offset;
        std::uint32_t value;
        unsigned width;
        const char* reason;
    };
    const Case cases[] = {
        {ClockSystem::kControl0, 0x00040001, 32, "DCO tuning other than 0 is not modelled"},
        {ClockSystem::kControl0, 0x00060000, 32, "DCO range select 6 and 7 are reserved"},
        {ClockSystem::kControl0, 0x00840000, 32, "setting control 0 bits other than"},
        {ClockSystem::kControl1, 0x00000031, 32, "a main or peripheral clock source other than"},
        {ClockSystem::kControl1, 0x10000033, 32, "a main or peripheral clock divider other than 1"},
        {ClockSystem::kKey, 0x695A, 16, "the clock system key register is 32-bit"},
        {0x0C, 0, 32, "no clock system register at this address"},
    };
    for (const Case& c : cases) {
        faults.errors.clear();
        write(c.offset, c.value, c.width);
        ASSERT_EQ(faults.errors.size(), 1u) << c.reason;
        // Searching backwards from position 0 can match only at the start, so each reason is
        // compared as a prefix and the message may go on after it.
        EXPECT_EQ(faults.errors[0].rfind(c.reason, 0), 0u) << faults.errors[0];
    }
    // A refused write must change nothing, not even its valid part: 0x00040001 and 0x00840000 both
    // carry range 4, yet the clock stays at its reset frequency.
    EXPECT_EQ(clock.mainClockHz(), 3'000'000u);
}

}  // namespace
}  // namespace board::testing
