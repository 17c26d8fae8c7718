/*
 * Follows one pin through the port's change notices and keeps the last full period and its high
 * time; reset() takes the present level as the baseline, so a pin already high does not count as
 * an edge.
 */
#include "board/observe/PwmMeter.h"

namespace board {

double PwmMeasurement::duty() const {
    if (period == 0) return level ? 1.0 : 0.0;
    return static_cast<double>(high) / static_cast<double>(period);
}

void PwmMeter::reset() {
    level_ = ports_.level(port_, pin_);
    seenRise_ = false;
    lastRise_ = lastFall_ = 0;
    result_ = PwmMeasurement{};
}

void PwmMeter::portChanged(unsigned port, Cycles at) {
    if (port != port_) return;
    const bool level = ports_.level(port_, pin_);
    if (level == level_) return;
    level_ = level;
    result_.lastEdge = at;
    if (!level) {
        lastFall_ = at;
        ++result_.fallingEdges;
        return;
    }
    ++result_.risingEdges;
    // The first rise only opens a period. Rises at 100 and 300 with a fall at 150 give period 200,
    // high 50 and duty 0.25.
    if (seenRise_) {
        result_.period = at - lastRise_;
        result_.high = lastFall_ > lastRise_ ? lastFall_ - lastRise_ : result_.period;
    }
    seenRise_ = true;
    lastRise_ = at;
}

PwmMeasurement PwmMeter::measurement() const {
    PwmMeasurement result = result_;
    result.level = level_;
    return result;
}

}  // namespace board
