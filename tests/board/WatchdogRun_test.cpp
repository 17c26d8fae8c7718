// The watchdog on a running program of ours (programs/watchdog.s), which leaves it running from
// reset: expiry resets the board at the cycle the interval gives, a counter clear in time keeps
// it from doing so, a write without the password resets at once. RAM keeps its contents.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

constexpr std::uint32_t kControl = 0x4000480C;

class WatchdogRunTest : public ::testing::Test {
  protected:
    Board board{program("watchdog"), logged()};

    void start(std::uint32_t selector) {
        select(board, selector);
        board.write<std::uint32_t>("boots", 0);
    }
    // The cycle of the program's watchdog write at `where`.
    Cycles writeCycle(const std::string& where) const {
        for (const AccessRecord& record : board.accessLog().records()) {
            if (record.write && record.address == kControl && record.pc == label(board, where)) {
                return record.cycle;
            }
        }
        ADD_FAILURE() << "no watchdog write at " << where;
        return 0;
    }
};

TEST_F(WatchdogRunTest, NeverHeldItResetsTheBoardEvery2To15Cycles) {
    start(0);
    ASSERT_EQ(board.runFor(100'000), StopReason::TimeReached);
    ASSERT_FALSE(board.error()) << board.error()->message;
    ASSERT_EQ(board.resets().size(), 3u);
    const Cycles expected[] = {32768, 65536, 98304};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(board.resets()[k].cause, ResetCause::Watchdog);
        EXPECT_EQ(board.resets()[k].cycle, expected[k]);
    }
    // RAM keeps its contents: the program counted every start.
    EXPECT_EQ(board.read<std::uint32_t>("boots"), 4u);
}

TEST_F(WatchdogRunTest, ACounterClearInTimeKeepsItFromResetting) {
    start(1);
    ASSERT_EQ(board.runFor(200'000), StopReason::TimeReached);
    ASSERT_FALSE(board.error()) << board.error()->message;
    EXPECT_TRUE(board.resets().empty());
    EXPECT_EQ(board.read<std::uint32_t>("boots"), 1u);
}

TEST_F(WatchdogRunTest, AWriteWithoutThePasswordResetsAtOnce) {
    start(2);
    ASSERT_EQ(board.runFor(2'000), StopReason::TimeReached);
    ASSERT_FALSE(board.error()) << board.error()->message;
    ASSERT_GE(board.resets().size(), 2u);
    EXPECT_EQ(board.resets()[0].cause, ResetCause::WatchdogPassword);
    EXPECT_EQ(board.resets()[0].cycle, writeCycle("bad_write"));
    // Every reset starts main again (the run may end between a reset and main's count).
    const std::uint32_t boots = board.read<std::uint32_t>("boots");
    EXPECT_GE(boots, board.resets().size());
    EXPECT_LE(boots, board.resets().size() + 1);
}

TEST_F(WatchdogRunTest, TheSelectedIntervalCountsFromTheWrite) {
    start(3);
    board.addBreakpoint(label(board, "idle"));
    ASSERT_EQ(board.runFor(100'000), StopReason::Breakpoint);
    const Cycles written = writeCycle("short_write");
    board.removeBreakpoint(label(board, "idle"));
    ASSERT_EQ(board.runFor(100), StopReason::TimeReached);
    ASSERT_FALSE(board.error()) << board.error()->message;
    ASSERT_EQ(board.resets().size(), 1u);
    EXPECT_EQ(board.resets()[0].cause, ResetCause::Watchdog);
    EXPECT_EQ(board.resets()[0].cycle, written + 64);
}

}  // namespace
}  // namespace board::testing
