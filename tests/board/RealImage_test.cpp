// The board runs the real pulsetach image: from reset to its idle loop and on, with a pulse
// train, without a guest error. What the image does is the firmware tests' business.
#include <gtest/gtest.h>

#include "board/Board.h"

namespace board {
namespace {

TEST(RealImageTest, RunsFromResetToTheIdleLoopAndOnWithoutGuestErrors) {
    Board board(PULSETACH_ELF);
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    EXPECT_FALSE(board.error()) << board.error()->message;
    EXPECT_EQ(board.clockHz(), 24'000'000u);
    board.addPulseSource(PulseProfile::fixed(10'000.0));
    ASSERT_EQ(board.runForSeconds(0.05), StopReason::TimeReached);
    EXPECT_FALSE(board.error()) << board.error()->message;
    EXPECT_GT(board.exceptions().entries(), 500u);
    // The idle loop is jumped over, not executed.
    EXPECT_LT(board.instructions(), board.cycles() / 10);
    EXPECT_GT(board.deepestStack(), 0u);
    EXPECT_LE(board.deepestStack(), 512u);
}

}  // namespace
}  // namespace board
