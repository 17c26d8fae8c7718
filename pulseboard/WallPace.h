// Where simulated time should be by the wall clock, one simulated second per second from a
// start; a board that falls more than kMaxLagSeconds behind (a loaded machine, a suspended
// process) moves the start instead of racing to catch up.
#pragma once

#include <chrono>

namespace pulseboard {

// How far behind the clock the board may fall before it stops trying to catch up.
inline constexpr double kMaxLagSeconds = 0.1;

class WallPace {
  public:
    using Clock = std::chrono::steady_clock;

    explicit WallPace(double simulatedNow) : start_(Clock::now()), simulatedStart_(simulatedNow) {}

    // The simulated time due now, for a board at `simulatedNow`.
    double target(double simulatedNow) {
        const double due = simulatedStart_ + elapsed();
        if (due - simulatedNow <= kMaxLagSeconds) return due;
        simulatedStart_ = simulatedNow - elapsed() + kMaxLagSeconds;
        return simulatedNow + kMaxLagSeconds;
    }

  private:
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    Clock::time_point start_;
    double simulatedStart_;
};

}  // namespace pulseboard
