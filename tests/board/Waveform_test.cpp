// Stimulus waveforms and the time base that turns their seconds into cycles.
#include "board/stimulus/Waveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "board/time/Timebase.h"

namespace board {
namespace {

// Pulls transitions from pulse trains and lists one at a time and compares their times with values
// worked out by hand, then checks the time base's conversion between seconds and cycles. This
// helper collects up to `count` transitions, which bounds a train that goes on for ever; a shorter
// result means that the waveform ended. It uses up what it takes, so a second pass needs a restart
// or a new waveform.
std::vector<Transition> take(Waveform& wave, std::size_t count) {
    std::vector<Transition> result;
    while (result.size() < count) {
        auto next = wave.next();
        if (!next) break;
        result.push_back(*next);
    }
    return result;
}

TEST(PulseTrainTest, FixedFrequencyRisesEveryPeriodAndFallsHalfwayThrough) {
    PulseTrain train(PulseProfile::fixed(1000.0, 0.5));
    const auto edges = take(train, 6);
    ASSERT_EQ(edges.size(), 6u);
    for (std::size_t index = 0; index < edges.size(); ++index) {
        // The first rise is at the start time of 0.5 s. At 1000 Hz a period is 1 ms, so the
        // changes follow every 0.5 ms: 0.5, 0.5005, 0.501.
        const double expected = 0.5 + static_cast<double>(index) * 0.0005;
        EXPECT_NEAR(edges[index].seconds, expected, 1e-12) << index;
        EXPECT_EQ(edges[index].drive, index % 2 == 0 ? Drive::High : Drive::Low);
    }
}

TEST(PulseTrainTest, RampCountsTheIntegralOfItsFrequency) {
    // 0 to 1000 Hz over one second: 500 cycles, so rising edges at phases 0 to 500.
    PulseTrain train(PulseProfile::ramp(0.0, 1000.0, 0.0, 1.0));
    std::size_t rising = 0;
    double last = 0;
    // The margin lets in the edge at phase 500, which falls at exactly 1 s and could land just
    // after it through rounding.
    for (auto edge = train.next(); edge && edge->seconds <= 1.0 + 1e-9; edge = train.next()) {
        EXPECT_GE(edge->seconds, last);
        last = edge->seconds;
        if (edge->drive == Drive::High) ++rising;
    }
    EXPECT_EQ(rising, 501u);
    // The k-th rising edge of a linear ramp from 0 is at sqrt(k / 500) seconds.
    train.restart();
    // The phase is 500 * t squared, so edge 0 is at 0 s and edge 1 at about 0.0447 s. The second
    // next() in each round skips the falling edge.
    for (int k = 0; k < 4; ++k) {
        const auto rise = train.next();
        train.next();
        ASSERT_TRUE(rise);
        EXPECT_NEAR(rise->seconds, std::sqrt(k / 500.0), 1e-9) << k;
    }
}

TEST(PulseTrainTest, EndsWhenTheFrequencyFallsToZero) {
    PulseTrain train(PulseProfile{{{0.0, 100.0}, {1.0, 100.0}, {2.0, 0.0}}});
    const auto edges = take(train, 1000);
    ASSERT_FALSE(edges.empty());
    // 100 cycles in the first second and 50 in the ramp down: rising edges at phases 0 to 150.
    EXPECT_EQ(edges.size(), 2u * 150 + 1);
    EXPECT_LE(edges.back().seconds, 2.0);
}

TEST(PulseTrainTest, JitterIsRepeatableForASeedAndBounded) {
    PulseProfile profile = PulseProfile::fixed(1000.0);
    profile.jitterSeconds = 50e-6;
    profile.seed = 7;
    PulseTrain first(profile), second(profile);
    profile.seed = 8;
    PulseTrain other(profile);
    const auto a = take(first, 200), b = take(second, 200), c = take(other, 200);
    PulseTrain exact(PulseProfile::fixed(1000.0));
    const auto ideal = take(exact, 200);
    bool differs = false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        EXPECT_EQ(a[index].seconds, b[index].seconds);
        EXPECT_LE(std::abs(a[index].seconds - ideal[index].seconds), 50e-6 + 1e-12);
        if (index > 0) {
            // Ideal edges are 500 us apart and each moves by at most 50 us, so neighbours stay at
            // least 400 us apart and cannot change places.
            EXPECT_GE(a[index].seconds, a[index - 1].seconds);
        }
        // One differing edge is enough, since two seeds may agree on single edges.
        differs = differs || a[index].seconds != c[index].seconds;
    }
    EXPECT_TRUE(differs);
}

TEST(PulseTrainTest, RejectsPulseSettingsWithoutMeaning) {
    // The constructor does the refusing, before any edge is asked for: no points at all, two
    // points at the same time, a negative frequency, and a duty of 1, which leaves no low part.
    EXPECT_THROW(PulseTrain(PulseProfile{}), BoardError);
    EXPECT_THROW(PulseTrain(PulseProfile{{{1.0, 10.0}, {1.0, 20.0}}}), BoardError);
    EXPECT_THROW(PulseTrain(PulseProfile{{{0.0, -1.0}}}), BoardError);
    PulseProfile duty = PulseProfile::fixed(10.0);
    duty.duty = 1.0;
    EXPECT_THROW(PulseTrain{duty}, BoardError);
}

TEST(TransitionListTest, PlaysItsChangesInTimeOrderAndAgainAfterRestart) {
    // Given in reverse order on purpose, so playing 0.1 s first shows that the list sorts its
    // changes.
    TransitionList list({{0.2, Drive::Released}, {0.1, Drive::Low}});
    EXPECT_EQ(list.next()->drive, Drive::Low);
    EXPECT_EQ(list.next()->drive, Drive::Released);
    EXPECT_FALSE(list.next());
    list.restart();
    EXPECT_DOUBLE_EQ(list.next()->seconds, 0.1);
}

TEST(TimebaseTest, ConvertsAcrossAChangeOfClockFrequency) {
    Timebase timebase;
    timebase.reset(3'000'000);
    timebase.setFrequency(30'000, 24'000'000);  // 10 ms at 3 MHz, then 24 MHz
    EXPECT_DOUBLE_EQ(timebase.secondsAt(30'000), 0.01);
    EXPECT_DOUBLE_EQ(timebase.secondsAt(30'000 + 24'000'000), 1.01);
    EXPECT_EQ(timebase.cyclesAt(0.005), 15'000u);
    // The first 10 ms take 30,000 cycles at the old rate and the remaining 2 ms take 48,000 at 24
    // MHz. Using the new rate for the whole time would give 288,000.
    EXPECT_EQ(timebase.cyclesAt(0.012), 30'000u + 48'000u);
    EXPECT_EQ(timebase.hz(), 24'000'000u);
}

TEST(TimebaseTest, RoundsToTheNearestCycleAndHalvesAwayFromZero) {
    Timebase timebase;
    timebase.reset(2);  // a cycle every half second: a quarter second is half a cycle
    struct Case {
        double seconds;
        Cycles cycles;
    };
    const Case cases[] = {
        {0.25, 1},
        {0.75, 2},
        {1.25, 3},
        {std::nextafter(0.25, 0.0), 0},  // just under a half: adding 0.5 first would give 1
        {std::nextafter(0.75, 1.0), 2},
        {0x1p59, Cycles{1} << 60},  // whole already
    };
    for (const Case& c : cases) EXPECT_EQ(timebase.cyclesAt(c.seconds), c.cycles) << c.seconds;
}

TEST(TimebaseTest, ATimeBeyondTheLastCycleIsNever) {
    Timebase timebase;
    timebase.reset(24'000'000);
    // 2^64 cycles at 24 MHz are about 7.7e11 seconds.
    struct Case {
        double seconds;
        Cycles cycles;
    };
    const Case cases[] = {
        {7e11, Cycles{16'800'000'000'000'000'000u}},
        {8e11, kNever},
        {5e12, kNever},  // the falling edge of a pulse train at 1e-13 Hz
        {1e300, kNever},
        {std::numeric_limits<double>::infinity(), kNever},
        {std::numeric_limits<double>::quiet_NaN(), kNever},
        {-1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(timebase.cyclesAt(c.seconds), c.cycles) << c.seconds;
    // Late in the count, the sum of the start of a frequency and the cycles since must not wrap.
    timebase.setFrequency(kNever - 10, 1);
    const double late = timebase.secondsAt(kNever - 10);
    EXPECT_EQ(timebase.cyclesAt(late + 5), kNever - 5);
    EXPECT_EQ(timebase.cyclesAt(late + 20), kNever);
}

}  // namespace
}  // namespace board
