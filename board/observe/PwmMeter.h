// Measures a pin's pulse-width modulation from its edges: the last complete period (rising edge
// to rising edge) and the high time within it.
#pragma once

#include <cstdint>

#include "board/models/Ports.h"

namespace board {

struct PwmMeasurement {
    Cycles period = 0;  // 0 until two rising edges have been seen
    Cycles high = 0;    // high time of that period
    std::uint64_t risingEdges = 0;
    std::uint64_t fallingEdges = 0;
    Cycles lastEdge = 0;
    bool level = false;  // the pin's level now

    // High time over period; with no complete period the level now (0 or 1).
    double duty() const;
};

class PwmMeter final : public PortListener {
  public:
    // Throws BoardError for a port or pin the device does not have.
    PwmMeter(const Ports& ports, unsigned port, unsigned pin)
        : ports_(ports), port_(port), pin_(pin) {
        Ports::checkPin(port, pin);
    }

    void portChanged(unsigned port, Cycles at) override;
    void reset();
    PwmMeasurement measurement() const;

  private:
    const Ports& ports_;
    unsigned port_, pin_;
    bool level_ = false;
    bool seenRise_ = false;
    Cycles lastRise_ = 0, lastFall_ = 0;
    PwmMeasurement result_;
};

}  // namespace board
