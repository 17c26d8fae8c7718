// The watchdog model: its password and its hold bit.
#include "board/models/Watchdog.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

constexpr std::uint32_t kControl = Watchdog::kBase + Watchdog::kControl;

TEST(WatchdogTest, HoldWithThePasswordStopsItAndReadsBackWithItsOwnUpperByte) {
    RecordingFaults faults;
    Watchdog watchdog(faults);
    watchdog.reset();
    EXPECT_FALSE(watchdog.held());
    watchdog.write(Watchdog::kControl, guestWrite(kControl, 16, 0x5A80));
    EXPECT_TRUE(watchdog.held());
    EXPECT_EQ(watchdog.read(Watchdog::kControl, guestRead(kControl, 16)), 0x6980u);
    EXPECT_TRUE(faults.errors.empty());
}

TEST(WatchdogTest, WritesWithoutThePasswordOrReleasingTheHoldStopTheRun) {
    struct Case {
        std::uint32_t value;
        unsigned width;
        const char* reason;
    };
    const Case cases[] = {
        {0x0080, 16, "watchdog write without the password 0x5a in the upper byte"},
        {0x6980, 16, "watchdog write without the password 0x5a in the upper byte"},  // read back
        {0x5A00, 16, "a running watchdog is not modelled"},
        {0x5A80, 8, "the watchdog control register is 16-bit"},
    };
    for (const Case& c : cases) {
        RecordingFaults faults;
        Watchdog watchdog(faults);
        watchdog.reset();
        watchdog.write(Watchdog::kControl, guestWrite(kControl, c.width, c.value));
        ASSERT_EQ(faults.errors.size(), 1u) << c.reason;
        EXPECT_EQ(faults.errors[0].rfind(c.reason, 0), 0u) << faults.errors[0];
        EXPECT_FALSE(watchdog.held());
    }
}

}  // namespace
}  // namespace board::testing
