// The watchdog model: its password, hold, counter clear, interval select and expiry.
#include "board/models/Watchdog.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "board/models/ChipLayout.h"

namespace board::testing {
namespace {

constexpr std::uint32_t kControl = chip::kWatchdog.base + Watchdog::kControl;

// A watchdog with a clock of its own and a list of the resets it asked for.
struct WatchdogBench {
    RecordingFaults faults;
    Cycles now = 0;
    std::vector<ResetEvent> resets;
    // Declared last because it is handed `faults`, and its callbacks use `now` and `resets`; all
    // three must exist before it does.
    Watchdog watchdog{faults, [this] { return now; },
                      [this](ResetCause cause, Cycles at) {
                          resets.push_back({cause, at});
                      }};

    WatchdogBench() { watchdog.reset(); }
    void write(Cycles at, std::uint32_t value, unsigned width = 16) {
        now = at;
        watchdog.write(Watchdog::kControl, guestWrite(kControl, width, value, at));
    }
};

TEST(WatchdogTest, ExpiresWhereItsControlWritesPutIt) {
    struct Write {
        Cycles at;
        std::uint16_t value;
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        Cycles expiry;
    };
    // Holding freezes the count without clearing it: held at 1000 and released at 5000, 1000
    // cycles are already used and 31768 remain, so expiry is at 36768. With the clear bit in the
    // release, the full 32768 run from 5000.
    const Case cases[] = {
        {"from reset: 2^15 cycles", {}, 32768},
        {"held", {{100, 0x5A80}}, kNever},
        {"counter cleared at 20000", {{20000, 0x5A0C}}, 20000 + 32768},
        {"interval 2^6 without a clear: the count goes on", {{10, 0x5A07}}, 64},
        {"interval 2^6 with a clear", {{10, 0x5A0F}}, 10 + 64},
        {"interval 2^6 chosen past it: at once", {{100, 0x5A07}}, 100},
        {"interval 2^9", {{0, 0x5A0E}}, 512},
        {"interval 2^31", {{0, 0x5A08}}, Cycles{1} << 31},
        {"held at 1000, released at 5000", {{1000, 0x5A84}, {5000, 0x5A04}}, 5000 + 32768 - 1000},
        {"held, then released with a clear", {{1000, 0x5A80}, {5000, 0x5A0C}}, 5000 + 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchdogBench bench;
        for (const Write& write : c.writes) bench.write(write.at, write.value);
        EXPECT_TRUE(bench.faults.errors.empty());
        EXPECT_EQ(bench.watchdog.nextEvent(), c.expiry);
        if (c.expiry == kNever) continue;
        // One cycle short of expiry nothing may have happened yet. The condition keeps an expiry
        // of 0 from going below zero.
        bench.watchdog.advanceTo(c.expiry - (c.expiry > 0 ? 1 : 0));
        const Cycles lastWrite = c.writes.empty() ? 0 : c.writes.back().at;
        // An interval chosen when the count is already past it expires at the write itself, so the
        // cycle before lies ahead of that write and says nothing about early expiry.
        if (c.expiry > lastWrite) {
            EXPECT_TRUE(bench.resets.empty());
        }
        bench.watchdog.advanceTo(c.expiry);
        ASSERT_EQ(bench.resets.size(), 1u);
        EXPECT_EQ(bench.resets[0].cause, ResetCause::Watchdog);
        EXPECT_EQ(bench.resets[0].cycle, c.expiry);
    }
}

TEST(WatchdogTest, ReadsBackItsOwnUpperByteAndNoCounterClear) {
    WatchdogBench bench;
    EXPECT_EQ(bench.watchdog.read(Watchdog::kControl, guestRead(kControl, 16)), 0x6904u);
    bench.write(5, 0x5A8C);
    EXPECT_TRUE(bench.watchdog.held());
    // 0x8C was written, but the clear bit 0x08 acts once and reads as 0, leaving 0x84 under the
    // fixed upper byte 0x69.
    EXPECT_EQ(bench.watchdog.read(Watchdog::kControl, guestRead(kControl, 16)), 0x6984u);
}

TEST(WatchdogTest, AWriteWithoutThePasswordResetsAtOnce) {
    // The low byte 0x80 would hold the watchdog if the password were accepted. 0x5B differs from
    // 0x5A in a single bit, so the whole upper byte has to match.
    for (const std::uint32_t value : {0x0080u, 0x6980u /* read back and written */, 0x5B80u}) {
        WatchdogBench bench;
        bench.write(77, value);
        ASSERT_EQ(bench.resets.size(), 1u) << value;
        EXPECT_EQ(bench.resets[0].cause, ResetCause::WatchdogPassword);
        EXPECT_EQ(bench.resets[0].cycle, 77u);
        // A wrong password is behaviour the model reproduces, so it gives a reset and not a guest
        // error.
        EXPECT_TRUE(bench.faults.errors.empty());
    }
}

TEST(WatchdogTest, WhatTheBoardDoesNotModelStopsTheRun) {
    struct Case {
        std::uint32_t value;
        unsigned width;
        const char* reason;
    };
    const Case cases[] = {
        {0x5A14, 16, "the watchdog's interval timer mode is not modelled"},
        {0x5A24, 16, "a watchdog clock other than the sub-system master clock is not modelled"},
        {0x5A80, 8, "the watchdog control register is 16-bit"},
    };
    for (const Case& c : cases) {
        WatchdogBench bench;
        bench.write(0, c.value, c.width);
        ASSERT_EQ(bench.faults.errors.size(), 1u) << c.reason;
        // rfind from position 0 tests for a prefix, so the message may go on after the reason.
        EXPECT_EQ(bench.faults.errors[0].rfind(c.reason, 0), 0u) << bench.faults.errors[0];
        EXPECT_TRUE(bench.resets.empty());
    }
    // Held, another clock or mode does nothing yet.
    WatchdogBench held;
    // 0xF4 contains the hold bit 0x80 as well as the bits 0x10 and 0x20 that were refused above
    // while running.
    held.write(0, 0x5AF4);
    EXPECT_TRUE(held.faults.errors.empty());
}

}  // namespace
}  // namespace board::testing
