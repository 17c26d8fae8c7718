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

// Something that changes state at known times: a timer, a stimulus source.
class EventSource {
  public:
    // The time of the next event not yet processed; kNever when none is due.
    virtual Cycles nextEvent() const = 0;
    // Processes every event up to and including `at`.
    virtual void advanceTo(Cycles at) = 0;

  protected:
    ~EventSource() = default;
};

// Processes the events of all sources in time order.
//
// The soonest event is kept between calls, since the run loop asks for it far more often than
// it changes: whoever changes a source other than through runUntil (a model's register access,
// a new stimulus, a reset) must call changed(). A kept time that has passed is looked at again,
// so only a source whose next event moved earlier unseen could be missed.
class Scheduler {
  public:
    void add(EventSource& source) {
        sources_.push_back(&source);
        changed();
    }
    Cycles nextEvent() const;
    // Processes every event up to and including `now`, the earliest first.
    void runUntil(Cycles now);
    // A source's next event may have moved: ask them all again.
    void changed() { known_ = false; }

  private:
    Cycles soonest() const;

    std::vector<EventSource*> sources_;
    mutable Cycles next_ = kNever;
    mutable bool known_ = false;
};

}  // namespace board
