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
    // The cycle nearest to a time in seconds; future times assume the present frequency.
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
class Scheduler {
  public:
    void add(EventSource& source) { sources_.push_back(&source); }
    Cycles nextEvent() const;
    // Processes every event up to and including `now`, the earliest first.
    void runUntil(Cycles now);

  private:
    std::vector<EventSource*> sources_;
};

}  // namespace board
