#include "board/time/Timebase.h"

#include <algorithm>
#include <cmath>

namespace board {
namespace {
// std::round of a value in [0, 2^64), without its library call on every pulse edge: the
// fraction left by truncation is exact in a double, so comparing it with one half rounds as
// std::round does (halves away from zero).
Cycles roundHalfAway(double value) {
    const auto whole = static_cast<Cycles>(value);
    return value - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}
}  // namespace

void Timebase::reset(std::uint32_t hz) {
    segments_ = {{0, 0.0, hz}};
    ++generation_;
}

void Timebase::setFrequency(Cycles at, std::uint32_t hz) {
    const Segment& last = segments_.back();
    if (hz == last.hz) return;
    ++generation_;
    // A second change at the same cycle replaces the frequency, so no empty segment is left.
    if (at == last.start) {
        segments_.back().hz = hz;
        return;
    }
    segments_.push_back({at, secondsAt(at), hz});
}

double Timebase::secondsAt(Cycles at) const {
    auto segment = std::find_if(segments_.rbegin(), segments_.rend(),
                                [at](const Segment& s) { return s.start <= at; });
    // With 1000 Hz from reset and 2000 Hz from cycle 500, the second segment starts at 0.5 s, so
    // cycle 1500 gives 0.5 + 1000 / 2000 = 1.0 s.
    return segment->startSeconds + static_cast<double>(at - segment->start) / segment->hz;
}

Cycles Timebase::cyclesAt(double seconds) const {
    if (std::isnan(seconds)) return kNever;
    if (seconds <= 0) return 0;
    // The present frequency's segment first: stimulus times mostly lie ahead.
    const Segment* segment = &segments_.back();
    if (!(segment->startSeconds <= seconds)) {
        segment = &*std::find_if(segments_.rbegin(), segments_.rend(),
                                 [seconds](const Segment& s) { return s.startSeconds <= seconds; });
    }
    const double offset = (seconds - segment->startSeconds) * segment->hz;
    // A time past the last cycle the count can hold never comes: casting it would be undefined
    // (on x86-64 it gives 0, an event due at once and for ever). Rounding keeps a value below
    // 2^64 below it (doubles that close are whole), so the test may come first.
    if (!(offset < 0x1p64)) return kNever;
    const Cycles cycles = roundHalfAway(offset);
    return cycles >= kNever - segment->start ? kNever : segment->start + cycles;
}

void Scheduler::add(EventSource& source) {
    if (source.timebase_ != nullptr) {
        if (timebase_ != nullptr && timebase_ != source.timebase_) {
            throw BoardError("scheduler: the event sources convert with different timebases");
        }
        timebase_ = source.timebase_;
    }
    source.scheduler_ = this;
    sources_.push_back(&source);
    changed();
}

Cycles Scheduler::soonest() const {
    Cycles soonest = kNever;
    for (const EventSource* source : sources_) soonest = std::min(soonest, source->nextEvent());
    return soonest;
}

Cycles Scheduler::findNext() const {
    keep(soonest());
    return next_;
}

void Scheduler::keep(Cycles next) const {
    next_ = next;
    if (timebase_ != nullptr) generation_ = timebase_->generation();
    known_ = true;
}

void Scheduler::runUntil(Cycles now) {
    // The kept time is every source's own answer, as the sources report their changes.
    Cycles event = nextEvent();
    if (event > now) return;
    for (; event <= now; event = soonest()) {
        for (EventSource* source : sources_) {
            if (source->nextEvent() <= event) source->advanceTo(event);
        }
    }
    // The last look asked every source after the last event: it stands until a change.
    keep(event);
}

}  // namespace board
