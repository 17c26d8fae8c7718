// Simulated time: cycles of the processor clock, and their conversion to seconds while the
// clock frequency changes (the image runs at the reset frequency until it sets the clock up).
#pragma once

#include <cstdint>
#include <vector>

#include "board/Types.h"

namespace board {

class Timebase {
  public:
    // Time 0 at the given processor clock.
    void reset(std::uint32_t hz);
    // The clock runs at hz from cycle `at` on.
    void setFrequency(Cycles at, std::uint32_t hz);

    std::uint32_t hz() const { return segments_.back().hz; }
    // Changes with every change of frequency, so users can cache conversions.
    std::uint64_t generation() const { return generation_; }
    double secondsAt(Cycles at) const;
    // The cycle nearest to a time in seconds; future times assume the present frequency. A time
    // beyond the last cycle a Cycles can count (or no number at all) is kNever.
    Cycles cyclesAt(double seconds) const;

  private:
    struct Segment {
        Cycles start;
        double startSeconds;
        std::uint32_t hz;
    };
    std::vector<Segment> segments_{{0, 0.0, 1}};
    std::uint64_t generation_ = 0;
};

class Scheduler;

// Something that changes state at known times: a timer, a stimulus source.
//
// A source tells its scheduler whenever the answer of nextEvent() may change (moved()), so the
// scheduler keeps the soonest event across guest accesses that touch no source. A source whose
// times are in seconds names its timebase instead of calling moved() for a change of frequency.
class EventSource {
  public:
    // The time of the next event not yet processed; kNever when none is due.
    virtual Cycles nextEvent() const = 0;
    // Processes every event up to and including `at`.
    virtual void advanceTo(Cycles at) = 0;

  protected:
    EventSource() = default;
    explicit EventSource(const Timebase& convertsWith) : timebase_(&convertsWith) {}
    ~EventSource() = default;

    // nextEvent() may give another time than before.
    void moved();

  private:
    friend class Scheduler;
    Scheduler* scheduler_ = nullptr;
    const Timebase* timebase_ = nullptr;
};

// Processes the events of all sources in time order.
//
// The soonest event is kept between calls, since the run loop asks for it far more often than
// it changes: the sources report their changes (EventSource::moved), a change of the timebase
// they convert with counts as one, and changed() drops it for everyone else's sake (a reset of
// the board, a run's start). A kept time too early (a change reported that moved nothing
// earlier) would cost a pass that advances no source; a later one would hide events.
class Scheduler {
  public:
    // A source belongs to one scheduler, which must outlive it. The sources that convert with a
    // timebase all use the same one (a BoardError otherwise).
    void add(EventSource& source);
    // Inline: the run loop asks before most instructions that follow a guest access.
    Cycles nextEvent() const { return kept() ? next_ : findNext(); }
    // Processes every event up to and including `now`, the earliest first.
    void runUntil(Cycles now);
    // A source's next event may have moved: ask them all again.
    void changed() { known_ = false; }

  private:
    // True while next_ stands: no change reported, none of the timebase.
    bool kept() const {
        return known_ && (timebase_ == nullptr || timebase_->generation() == generation_);
    }
    Cycles findNext() const;
    // `next` stands as the soonest event until a change, or one of the timebase.
    void keep(Cycles next) const;
    Cycles soonest() const;

    std::vector<EventSource*> sources_;
    const Timebase* timebase_ = nullptr;  // the one the sources convert with, if any
    mutable Cycles next_ = kNever;
    mutable std::uint64_t generation_ = 0;  // timebase_'s when next_ was found
    mutable bool known_ = false;
};

inline void EventSource::moved() {
    if (scheduler_ != nullptr) scheduler_->changed();
}

}  // namespace board
