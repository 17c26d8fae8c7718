// Counting edges in 2 ms windows and turning each window's count into a rate: exact rates,
// steady pulse trains, an edge that falls into the period step, and the period step's entry by
// re-entering interrupto.
#include <cmath>

#include "OnBoard.h"

namespace onboard {
namespace {

// Rising edges spread evenly over [from, to).
std::vector<double> evenEdges(unsigned count, double from, double to) {
    std::vector<double> edges;
    for (unsigned edge = 0; edge < count; ++edge) {
        edges.push_back(from + (to - from) * edge / count);
    }
    return edges;
}

struct RateCase {
    unsigned edges;
    std::uint32_t yBits;
};

class RateOfAWindow : public ImageOnBoard, public ::testing::WithParamInterface<RateCase> {};

// The edges go into the second window, well clear of both its ends.
TEST_P(RateOfAWindow, IsTheExactSinglePrecisionValue) {
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(1));
    constexpr double kMargin = 50e-6;
    addEdges(
        evenEdges(GetParam().edges, board.seconds() + kMargin, secondsAt(nextWrap()) - kMargin),
        1e-7);
    ASSERT_TRUE(runSteps(1));
    const Step& step = log.steps().back();
    EXPECT_EQ(step.edges, GetParam().edges);
    EXPECT_EQ(bits(step.y), GetParam().yBits) << step.y;
    EXPECT_EQ(bits(board.read<float>("i", 2)), GetParam().yBits) << "recorded";
    EXPECT_EQ(board.read<std::uint32_t>("x"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Measurement, RateOfAWindow,
                         ::testing::Values(RateCase{0, 0x00000000}, RateCase{1, 0x00000000},
                                           RateCase{2, 0x416A6000},      // 14.6484375
                                           RateCase{3, 0x416A6000},      // 14.6484375
                                           RateCase{100, 0x44371B00},    // 732.421875
                                           RateCase{101, 0x44371B00},    // 732.421875
                                           RateCase{1000, 0x45E4E1C0}),  // 7324.21875
                         [](const auto& test) {
                             return std::to_string(test.param.edges) + "Edges";
                         });

struct TrainCase {
    const char* name;
    double hz;
};

class SteadyTrain : public ImageOnBoard, public ::testing::WithParamInterface<TrainCase> {};

// Every window counts every edge the board delivered into it: as many as the frequency gives
// the window, give or take the one that falls on either side of its end, and none lost over
// the whole run. The first windows are left out: set-up takes part of the first.
TEST_P(SteadyTrain, GivesTheExpectedRateInEveryWindow) {
    const double hz = GetParam().hz;
    board.addPulseSource(board::PulseProfile::fixed(hz));
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(2));
    const Step before = log.steps().back();
    constexpr std::size_t kWindows = 60;
    ASSERT_TRUE(runSteps(kWindows));

    const double perWindow = hz * periodSeconds;
    std::uint64_t counted = 0;
    for (std::size_t index = log.steps().size() - kWindows; index < log.steps().size(); ++index) {
        const Step& step = log.steps()[index];
        SCOPED_TRACE(::testing::Message() << "window " << index + 1);
        EXPECT_LT(std::fabs(step.edges - perWindow), 1.0) << step.edges;
        EXPECT_EQ(bits(step.y), bits(rateFor(step.edges))) << step.y;
        counted += step.edges;
    }
    const double span = static_cast<double>(log.steps().back().cycle - before.cycle) / clockHz;
    EXPECT_LT(std::fabs(static_cast<double>(counted) - hz * span), 1.0) << counted;
}

INSTANTIATE_TEST_SUITE_P(
    Measurement, SteadyTrain,
    ::testing::Values(TrainCase{"None", 0.0}, TrainCase{"Hz250", 250.0},
                      TrainCase{"Hz333_3", 333.3}, TrainCase{"Hz1000", 1000.0},
                      TrainCase{"Hz1234_5", 1234.5}, TrainCase{"Hz7777", 7777.0},
                      TrainCase{"Hz10000", 10'000.0}, TrainCase{"Hz33333", 33'333.0},
                      TrainCase{"Hz50000", 50'000.0}, TrainCase{"Hz100000", 100'000.0},
                      TrainCase{"Hz149999", 149'999.0}),
    CaseName());

class PeriodStep : public ImageOnBoard {};

// An edge while the period step runs is latched in the port's flag; the pulse handler counts it
// once the step has returned, into the next window.
TEST_F(PeriodStep, EdgeDuringTheStepCountsTowardTheNextWindow) {
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(1));
    constexpr double kMargin = 50e-6;
    const double windowEnd = secondsAt(nextWrap());
    addEdges(evenEdges(4, board.seconds() + kMargin, windowEnd - kMargin));
    // Stop in the period step, right after it has taken x.
    const int watch = board.addWatchpoint(variableAddress("x"), 4, board::WatchKind::Read);
    const Code interrupto = code("interrupto");
    StopReason reason;
    while ((reason = observe(2 * periodTicks)) == StopReason::Watchpoint &&
           !interrupto.contains(board.lastWatchHit()->pc)) {
    }
    ASSERT_TRUE(ranAsExpected(reason, StopReason::Watchpoint));
    board.removeWatchpoint(watch);
    const std::size_t stepsBefore = log.steps().size();
    // One edge a few cycles into the rest of the step, one more well inside the next window.
    const Cycles inStep = board.cycles() + 3;
    addEdges({secondsAt(inStep), windowEnd + periodSeconds / 2}, 1e-7);

    ASSERT_TRUE(runSteps(1));
    ASSERT_EQ(log.steps().size(), stepsBefore + 1);
    const Step closed = log.steps().back();
    EXPECT_EQ(closed.edges, 4u);
    EXPECT_EQ(bits(closed.y), bits(rateFor(4)));
    EXPECT_LT(inStep, closed.cycle) << "the edge came before the step's last access";
    ASSERT_TRUE(runSteps(1));
    EXPECT_EQ(log.steps().back().edges, 2u);
    EXPECT_EQ(bits(log.steps().back().y), bits(rateFor(2)));
}

struct ReentryCase {
    const char* name;
    std::uint32_t z;
    double channel2CaptureHz;  // edges on port 2 pin 5, captured by timer 0 channel 2
    unsigned entriesPerPeriod;
};

class ReentryPerPeriod : public ImageOnBoard, public ::testing::WithParamInterface<ReentryCase> {};

// interrupto is entered once per pending timer-0 source (channel 1 while its compare value is
// within the period, channel 2 when it has captured, then the overflow), but the period step
// runs once per period, exactly one period apart. Entries are counted twice over: as reads of
// the vector register, and as the board's count of the handler's runs.
TEST_P(ReentryPerPeriod, PeriodStepRunsExactlyOncePerPeriod) {
    const ReentryCase& param = GetParam();
    ASSERT_TRUE(runToIdle());
    board.write<std::uint32_t>("z", param.z);
    if (param.channel2CaptureHz > 0) {
        board.addPulseSource(board::PulseProfile::fixed(param.channel2CaptureHz, 0.5e-3), 2, 5);
    }
    ASSERT_TRUE(runSteps(3));  // z reaches the timer in the first step
    constexpr std::size_t kPeriods = 40;
    ASSERT_TRUE(runSteps(kPeriods));
    for (std::size_t index = log.steps().size() - kPeriods; index < log.steps().size(); ++index) {
        const Step& step = log.steps()[index];
        SCOPED_TRACE(::testing::Message() << "period " << index + 1);
        EXPECT_EQ(step.cycle - log.steps()[index - 1].cycle, periodTicks);
        EXPECT_EQ(step.vectorReads, param.entriesPerPeriod);
        EXPECT_EQ(step.interruptoRuns, param.entriesPerPeriod);
        EXPECT_EQ(step.timer2Runs, 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Measurement, ReentryPerPeriod,
    ::testing::Values(ReentryCase{"CompareAtZero", 0, 0, 2},
                      ReentryCase{"CompareMidPeriod", 24'000, 0, 2},
                      ReentryCase{"CompareAtThePeriodsEnd", 47'999, 0, 2},
                      ReentryCase{"CompareBeyondThePeriod", 48'000, 0, 1},
                      ReentryCase{"CompareAtTheTop", 65'535, 0, 1},
                      ReentryCase{"CompareMidPeriodWithACapture", 24'000, 500.0, 3},
                      ReentryCase{"CompareBeyondWithCaptures", 48'000, 2'000.0, 2}),
    CaseName());

}  // namespace
}  // namespace onboard
