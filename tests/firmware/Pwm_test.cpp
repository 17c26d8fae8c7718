// The PWM output on port 2 pin 4: the host's z reaches timer 0's channel-1 compare value in the
// next period step, and the output's high time follows it. Timer 0 runs in up mode to 47999 with
// channel 1 in output mode 7 (reset at CCR1, set at CCR0), so the board's output is high for
// CCR1 + 1 of every 48000 ticks, and high throughout when CCR1 is at CCR0 or beyond.
#include <algorithm>

#include "OnBoard.h"

namespace onboard {
namespace {

struct PwmCase {
    const char* name;
    std::uint32_t z;
    std::uint16_t compare;  // the low 16 bits of z
    Cycles high;            // ticks high in each period; 0: high throughout, no edges
};

class PwmOutput : public ImageOnBoard, public ::testing::WithParamInterface<PwmCase> {};

TEST_P(PwmOutput, FollowsZFromTheNextPeriodStep) {
    const PwmCase& param = GetParam();
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(2));
    EXPECT_EQ(board.pwm().high, 1u) << "compare value 0 from set-up";
    board.write<std::uint32_t>("z", param.z);

    const std::size_t before = board.accessLog().records().size();
    ASSERT_TRUE(runSteps(1));
    EXPECT_EQ(log.steps().back().compare1, param.compare);
    // The step writes the compare register once, 16 bits wide, and leaves z alone.
    const auto& records = board.accessLog().records();
    const auto writes = std::count_if(
        records.begin() + static_cast<std::ptrdiff_t>(before), records.end(),
        [](const AccessRecord& r) { return r.write && r.address == address::timer0CcValue1; });
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(records.back().address, address::timer0CcValue1);
    EXPECT_EQ(records.back().width, 16u);
    EXPECT_EQ(records.back().value, param.compare);
    EXPECT_EQ(board.read<std::uint32_t>("z"), param.z);

    ASSERT_TRUE(runSteps(2));
    const board::PwmMeasurement settled = board.pwm();
    ASSERT_TRUE(runSteps(3));
    const board::PwmMeasurement later = board.pwm();
    if (param.high == 0) {
        EXPECT_EQ(later.fallingEdges, settled.fallingEdges) << "no edges any more";
        EXPECT_EQ(later.risingEdges, settled.risingEdges);
        EXPECT_TRUE(later.level);
        EXPECT_TRUE(board.pinLevel(2, 4));
    } else {
        EXPECT_EQ(later.period, periodTicks);
        EXPECT_EQ(later.high, param.high);
        EXPECT_EQ(later.risingEdges - settled.risingEdges, 3u) << "one period per step";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pwm, PwmOutput, ::testing::Values(
    PwmCase{"Zero",                    0,       0,      1},
    PwmCase{"One",                     1,       1,      2},
    PwmCase{"AboveSixteenBits",        70'000,  4'464,  4'465},
    PwmCase{"Half",                    24'000,  24'000, 24'001},
    PwmCase{"LastBeforeThePeriodsEnd", 47'998,  47'998, 47'999},
    PwmCase{"WrapsToZero",             65'536,  0,      1},
    PwmCase{"AtThePeriodsEnd",         47'999,  47'999, 0},
    PwmCase{"BeyondThePeriod",         48'000,  48'000, 0},
    PwmCase{"TopOfSixteenBits",        65'535,  65'535, 0}),
    CaseName());
// clang-format on

}  // namespace
}  // namespace onboard
