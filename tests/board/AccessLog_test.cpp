// The access log keeps the most recent records and counts what it dropped.
#include "board/bus/AccessLog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/Board.h"

namespace board {
namespace {

TEST(AccessLogTest, KeepsTheLatestRecordsWithinItsCapacity) {
    AccessLog log;
    log.setCapacity(3);
    // Five records meet three places, so cycles 1 and 2 are dropped and 3 to 5 stay, the oldest in
    // front.
    for (Cycles cycle = 1; cycle <= 5; ++cycle) log.add({cycle, 0x100, true, 0x40000000, 16, 1});
    ASSERT_EQ(log.records().size(), 3u);
    EXPECT_EQ(log.records().front().cycle, 3u);
    EXPECT_EQ(log.dropped(), 2u);
    // A smaller capacity takes effect at once: 3 and 4 go as well, which raises the count from 2
    // to 4 and leaves 5.
    log.setCapacity(1);
    EXPECT_EQ(log.records().front().cycle, 5u);
    EXPECT_EQ(log.dropped(), 4u);
    log.clear();
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(log.dropped(), 0u);
}

TEST(AccessLogTest, SwitchedOffItKeepsNothingAndRefusesToBeRead) {
    AccessLog log(false);
    log.add({1, 0x100, true, 0x40000000, 16, 1});
    // Reading a log that is off throws instead of giving an empty list, which could be mistaken
    // for a run without accesses. The cast discards the result explicitly.
    EXPECT_THROW(static_cast<void>(log.records()), BoardError);
    EXPECT_THROW(static_cast<void>(log.format([](std::uint32_t) { return std::string(); })),
                 BoardError);
    log.setEnabled(true);
    EXPECT_TRUE(log.records().empty());  // what came while it was off is gone
    EXPECT_EQ(log.dropped(), 0u);
    log.add({2, 0x102, false, 0x40000000, 16, 7});
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records().front().cycle, 2u);
}

TEST(AccessLogTest, ABoardLogsOnlyWhenItsOptionsAskForIt) {
    Board quiet(PULSETACH_ELF);
    ASSERT_EQ(quiet.runUntilIdle(), StopReason::Idle);
    EXPECT_THROW(static_cast<void>(quiet.accessLog().records()), BoardError);
    BoardOptions options;
    options.logAccesses = true;
    Board logged(PULSETACH_ELF, options);
    ASSERT_EQ(logged.runUntilIdle(), StopReason::Idle);
    ASSERT_FALSE(logged.error());
    // The start-up holds the watchdog, by a write of its control register.
    const auto& records = logged.accessLog().records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const AccessRecord& record) {
        return record.write && record.address == 0x4000480Cu;
    }));
    // Logging must not alter simulated time: the same program run to idle ends at the same cycle
    // with and without it.
    EXPECT_EQ(quiet.cycles(), logged.cycles());
}

TEST(AccessLogTest, FormatsOneReadableLinePerRecord) {
    AccessLog log;
    log.add({42, 0x1a2, true, 0x4000480c, 16, 0x5a80});
    log.add({43, 0x1a4, false, 0x40004c00, 8, 0x10});
    const std::string text = log.format([](std::uint32_t address) {
        return address == 0x4000480c ? std::string("watchdog control") : std::string();
    });
    // The cycle is right-aligned in ten columns, and the PC and address are padded to eight hex
    // digits, but the value is not padded. The second address has no name, so its line ends in the
    // two blanks that follow the value.
    EXPECT_EQ(text,
              "        42  pc 000001a2  write  4000480c  16-bit  5a80  watchdog control\n"
              "        43  pc 000001a4  read   40004c00   8-bit  10  \n");
}

}  // namespace
}  // namespace board
