// What the board shows of a running program: the PWM output measured from its pin's edges.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

TEST(ObservationTest, PwmMeterFollowsTheCompareValue) {
    Board board(program("pwm"));
    ASSERT_EQ(board.runFor(1'000), StopReason::TimeReached);
    PwmMeasurement pwm = board.pwm();
    EXPECT_EQ(pwm.period, 100u);
    EXPECT_EQ(pwm.high, 25u);
    EXPECT_DOUBLE_EQ(pwm.duty(), 0.25);

    struct Case {
        std::uint32_t compare;
        Cycles high;  // in the periods after the change
        bool constant;
    };
    const Case cases[] = {{74, 75, false}, {0, 1, false}, {99, 100, true}, {150, 100, true}};
    for (const Case& c : cases) {
        board.write<std::uint32_t>("compare", c.compare);
        board.write<std::uint32_t>("update", 1);
        ASSERT_EQ(board.runFor(1'000), StopReason::TimeReached);
        const std::uint64_t falling = board.pwm().fallingEdges;
        ASSERT_EQ(board.runFor(1'000), StopReason::TimeReached);
        pwm = board.pwm();
        if (c.constant) {
            // Reset and set at once, or never reset: the output stays high.
            EXPECT_EQ(pwm.fallingEdges, falling) << c.compare;
            EXPECT_TRUE(pwm.level) << c.compare;
        } else {
            EXPECT_EQ(pwm.period, 100u) << c.compare;
            EXPECT_EQ(pwm.high, c.high) << c.compare;
        }
    }
    EXPECT_FALSE(board.error());
}

TEST(ObservationTest, PinFollowsItsOutputBitWithoutTheTimerFunction) {
    Board board(program("pwm"));
    ASSERT_EQ(board.runFor(1'000), StopReason::TimeReached);
    const std::uint8_t select[] = {0};
    board.writeMemory(0x40004C0B, select);  // P2 select 0: back to the output bit (0)
    const std::uint64_t rising = board.pwm().risingEdges;
    ASSERT_EQ(board.runFor(1'000), StopReason::TimeReached);
    EXPECT_EQ(board.pwm().risingEdges, rising);
    EXPECT_FALSE(board.pinLevel(2, 4));
}

}  // namespace
}  // namespace board::testing
