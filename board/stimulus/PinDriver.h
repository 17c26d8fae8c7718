// Drives one input pin of a port from a waveform, at the waveform's times.
#pragma once

#include <memory>
#include <optional>

#include "board/models/Ports.h"
#include "board/stimulus/Waveform.h"
#include "board/time/Timebase.h"

namespace board {

class PinDriver final : public EventSource {
  public:
    // Throws BoardError for a port or pin the device does not have.
    PinDriver(Ports& ports, unsigned port, unsigned pin, std::unique_ptr<Waveform> waveform,
              const Timebase& timebase);

    Cycles nextEvent() const override;
    void advanceTo(Cycles at) override;
    // Back to the waveform's start, then on to `now`: changes before it are skipped, the last of
    // them applied at once, so a source added to a running board joins its signal in progress.
    void restart(Cycles now);

    unsigned port() const { return port_; }
    unsigned pin() const { return pin_; }
    std::uint64_t transitions() const { return transitions_; }

  private:
    void take();  // draws the next change

    Ports& ports_;
    unsigned port_, pin_;
    std::unique_ptr<Waveform> waveform_;
    const Timebase& timebase_;
    std::optional<Transition> pending_;
    // pending_'s time in cycles, converted at the timebase generation noted with it.
    mutable Cycles pendingCycle_ = kNever;
    mutable std::uint64_t generation_ = ~std::uint64_t{0};
    std::uint64_t transitions_ = 0;
};

}  // namespace board
