// The access log keeps the most recent records and counts what it dropped.
#include "board/bus/AccessLog.h"

#include <gtest/gtest.h>

namespace board {
namespace {

TEST(AccessLogTest, KeepsTheLatestRecordsWithinItsCapacity) {
    AccessLog log;
    log.setCapacity(3);
    for (Cycles cycle = 1; cycle <= 5; ++cycle) log.add({cycle, 0x100, true, 0x40000000, 16, 1});
    ASSERT_EQ(log.records().size(), 3u);
    EXPECT_EQ(log.records().front().cycle, 3u);
    EXPECT_EQ(log.dropped(), 2u);
    log.setCapacity(1);
    EXPECT_EQ(log.records().front().cycle, 5u);
    EXPECT_EQ(log.dropped(), 4u);
    log.clear();
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(log.dropped(), 0u);
}

TEST(AccessLogTest, FormatsOneReadableLinePerRecord) {
    AccessLog log;
    log.add({42, 0x1a2, true, 0x4000480c, 16, 0x5a80});
    log.add({43, 0x1a4, false, 0x40004c00, 8, 0x10});
    const std::string text = log.format([](std::uint32_t address) {
        return address == 0x4000480c ? std::string("watchdog control") : std::string();
    });
    EXPECT_EQ(text,
              "        42  pc 000001a2  write  4000480c  16-bit  5a80  watchdog control\n"
              "        43  pc 000001a4  read   40004c00   8-bit  10  \n");
}

}  // namespace
}  // namespace board
