// The watchdog through the start-up: it runs from reset with an interval of 2^15 cycles of the
// reset clock, and the image holds it in time, with margin. As a control, the start-up as it was
// before (patched in as a debugger would: the pre-initialisation hook a bare "return true", the
// zero fill a word a store, as the compiler wrote it) never reaches main: the board resets it
// again and again. With the early hold alone, even the slow fill is safe.
#include <gtest/gtest.h>

#include "OnBoard.h"

namespace onboard {
namespace {

using board::AccessRecord;
using board::Cycles;
using board::ResetCause;

constexpr Cycles kInterval = Cycles{1} << 15;

class WatchdogAtStartUp : public ImageOnBoard {
  protected:
    // The cycle of the first watchdog write from `function`'s code.
    std::optional<Cycles> holdFrom(const std::string& function) {
        const Code owner = code(function);
        for (const AccessRecord& record : board.accessLog().records()) {
            if (record.write && record.address == address::watchdogControl &&
                owner.contains(record.pc)) {
                return record.cycle;
            }
        }
        return std::nullopt;
    }
};

TEST_F(WatchdogAtStartUp, IsHeldWellWithinItsIntervalBeforeAndAgainInMain) {
    ASSERT_TRUE(runToIdle());
    const std::optional<Cycles> early = holdFrom("startupPreInit");
    const std::optional<Cycles> inMain = holdFrom("main");
    ASSERT_TRUE(early && inMain);
    // Below half the interval, both: the fill between them is quick as well.
    EXPECT_LT(*early, kInterval / 2);
    EXPECT_LT(*inMain, kInterval / 2);
    EXPECT_LT(*early, *inMain);
    EXPECT_TRUE(board.watchdog().held());
    ASSERT_TRUE(runSteps(10));
    EXPECT_TRUE(board.resets().empty());
}

// movs r0, #1; bx lr: the hook asking for the fill and nothing else.
constexpr std::uint8_t kBareHook[] = {0x01, 0x20, 0x70, 0x47};
// subs r3, r1, r0; lsrs r3, r3, #2; movs r2, #0; movs r1, #0; loop: cmp r2, r3; beq done;
// str.w r1, [r0], #4; adds r2, #1; b loop; done: bx lr. Six cycles a word.
constexpr std::uint8_t kWordFill[] = {0x0b, 0x1a, 0x9b, 0x08, 0x00, 0x22, 0x00, 0x21,
                                      0x9a, 0x42, 0x03, 0xd0, 0x40, 0xf8, 0x04, 0x1b,
                                      0x01, 0x32, 0xf9, 0xe7, 0x70, 0x47};

TEST_F(WatchdogAtStartUp, TheOldStartUpNeverReachesMainTheBoardResetsItEveryInterval) {
    board.writeMemory(code("startupPreInit").begin, kBareHook);
    board.writeMemory(code("zeroWords").begin, kWordFill);
    EXPECT_EQ(board.runFor(6 * kInterval - 1), board::StopReason::TimeReached);
    EXPECT_FALSE(board.error());
    ASSERT_EQ(board.resets().size(), 5u);
    for (std::size_t k = 0; k < board.resets().size(); ++k) {
        EXPECT_EQ(board.resets()[k].cause, ResetCause::Watchdog);
        EXPECT_EQ(board.resets()[k].cycle, (k + 1) * kInterval);
    }
    EXPECT_FALSE(holdFrom("main")) << "main was reached";
}

TEST_F(WatchdogAtStartUp, TheEarlyHoldAloneSavesEvenTheSlowFill) {
    board.writeMemory(code("zeroWords").begin, kWordFill);
    ASSERT_TRUE(runToIdle());
    EXPECT_TRUE(board.resets().empty());
    const std::optional<Cycles> inMain = holdFrom("main");
    ASSERT_TRUE(inMain);
    EXPECT_GT(*inMain, kInterval) << "the slow fill outlasts the interval";
}

}  // namespace
}  // namespace onboard
