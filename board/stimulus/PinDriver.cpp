#include "board/stimulus/PinDriver.h"

namespace board {

PinDriver::PinDriver(Ports& ports, unsigned port, unsigned pin, std::unique_ptr<Waveform> waveform,
                     const Timebase& timebase)
    : EventSource(timebase),
      ports_(ports),
      port_(port),
      pin_(pin),
      waveform_(std::move(waveform)),
      timebase_(timebase) {
    Ports::checkPin(port, pin);
}

void PinDriver::restart(Cycles now) {
    waveform_->restart();
    take();
    transitions_ = 0;
    std::optional<Transition> last;
    // A change exactly at now stays pending: with changes at cycles 10, 20 and 30 and now 30, only
    // the second is driven here.
    while (pending_ && nextEvent() < now) {
        last = pending_;
        take();
    }
    if (last) ports_.drive(port_, pin_, last->drive, now);
}

Cycles PinDriver::nextEvent() const {
    // Converted again when the clock frequency has changed since the change was drawn.
    if (generation_ != timebase_.generation()) {
        generation_ = timebase_.generation();
        pendingCycle_ = pending_ ? timebase_.cyclesAt(pending_->seconds) : kNever;
    }
    return pendingCycle_;
}

void PinDriver::take() {
    pending_ = waveform_->next();
    generation_ = ~std::uint64_t{0};
    moved();
}

void PinDriver::advanceTo(Cycles at) {
    for (Cycles event = nextEvent(); event <= at; event = nextEvent()) {
        ports_.drive(port_, pin_, pending_->drive, event);
        ++transitions_;
        take();
    }
}

}  // namespace board
