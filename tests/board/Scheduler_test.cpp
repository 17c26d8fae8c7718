// The scheduler's kept soonest event: it follows the changes its sources report and the clock
// frequency of the timebase they convert with, and processes events in time order.
#include <gtest/gtest.h>

#include <vector>

#include "board/time/Timebase.h"

namespace board {
namespace {

// A source with one event at a time in cycles, or in seconds converted with a timebase.
class FakeSource final : public EventSource {
  public:
    FakeSource() = default;
    explicit FakeSource(const Timebase& timebase) : EventSource(timebase), timebase_(&timebase) {}

    Cycles nextEvent() const override {
        return timebase_ != nullptr ? timebase_->cyclesAt(seconds_) : at_;
    }
    void advanceTo(Cycles at) override {
        processed.push_back(at);
        at_ = kNever;
        seconds_ = 1e300;  // never
    }
    // A change the source reports, as a model's register write does.
    void moveTo(Cycles at) {
        at_ = at;
        moved();
    }
    // A change it keeps to itself: the kept soonest event hides it.
    void moveSilently(Cycles at) { at_ = at; }
    void moveToSeconds(double seconds) {
        seconds_ = seconds;
        moved();
    }

    std::vector<Cycles> processed;

  private:
    const Timebase* timebase_ = nullptr;
    Cycles at_ = kNever;
    double seconds_ = 1e300;
};

TEST(SchedulerTest, SeesTheChangesItsSourcesReport) {
    Scheduler scheduler;
    FakeSource first, second;
    scheduler.add(first);
    scheduler.add(second);
    first.moveTo(500);
    EXPECT_EQ(scheduler.nextEvent(), 500u);
    second.moveTo(200);  // earlier than the kept one
    EXPECT_EQ(scheduler.nextEvent(), 200u);
    second.moveSilently(100);  // unreported: the kept time stands until someone says
    EXPECT_EQ(scheduler.nextEvent(), 200u);
    scheduler.changed();
    EXPECT_EQ(scheduler.nextEvent(), 100u);
    scheduler.runUntil(499);
    EXPECT_EQ(second.processed, std::vector<Cycles>{100});
    EXPECT_TRUE(first.processed.empty());
    EXPECT_EQ(scheduler.nextEvent(), 500u);
    scheduler.runUntil(500);
    EXPECT_EQ(first.processed, std::vector<Cycles>{500});
    EXPECT_EQ(scheduler.nextEvent(), kNever);
}

TEST(SchedulerTest, AChangeOfClockFrequencyMovesTheEventsInSeconds) {
    Timebase timebase;
    timebase.reset(1'000);
    Scheduler scheduler;
    FakeSource inSeconds(timebase);
    scheduler.add(inSeconds);
    inSeconds.moveToSeconds(2.0);
    EXPECT_EQ(scheduler.nextEvent(), 2'000u);
    timebase.setFrequency(1'000, 3'000);  // from 1 s on, three times as fast: 2 s is cycle 4000
    EXPECT_EQ(scheduler.nextEvent(), 4'000u);
    scheduler.runUntil(3'999);
    EXPECT_TRUE(inSeconds.processed.empty());
    scheduler.runUntil(4'000);
    EXPECT_EQ(inSeconds.processed, std::vector<Cycles>{4'000});
}

TEST(SchedulerTest, RefusesSourcesOfTwoTimebases) {
    Timebase one, other;
    FakeSource first(one), second(other);
    Scheduler scheduler;
    scheduler.add(first);
    EXPECT_THROW(scheduler.add(second), BoardError);
}

}  // namespace
}  // namespace board
