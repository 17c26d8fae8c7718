// Deterministic signals for the board's input pins, as sequences of level changes in seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "board/models/Ports.h"

namespace board {

struct Transition {
    double seconds = 0;
    Drive drive = Drive::Released;
};

class Waveform {
  public:
    virtual ~Waveform() = default;
    // The next change, or nullopt when the signal changes no more. Times never decrease.
    virtual std::optional<Transition> next() = 0;
    // Back to the first change (after a board reset).
    virtual void restart() = 0;
};

// An explicit list of changes, sorted by time.
class TransitionList final : public Waveform {
  public:
    explicit TransitionList(std::vector<Transition> transitions);
    std::optional<Transition> next() override;
    void restart() override { cursor_ = 0; }

  private:
    std::vector<Transition> transitions_;
    std::size_t cursor_ = 0;
};

// Pulses of a given width rising at the given times (a list of edge times), as transitions.
std::vector<Transition> pulsesAt(const std::vector<double>& risingEdges, double widthSeconds);

// The frequency of a pulse train at a point in time; linear between points.
struct FrequencyPoint {
    double seconds = 0;
    double hz = 0;
};

// A pulse train: rising edges where the integrated frequency passes a whole number of cycles,
// starting at the first point's time, falling edges `duty` of a cycle later. Before the first
// point there are no pulses; after the last, the last frequency holds. Optional jitter moves each
// edge by a uniform offset in [-jitter, +jitter] seconds drawn from a generator with a fixed
// seed, so the same train comes back on every run (edges never reorder).
struct PulseProfile {
    std::vector<FrequencyPoint> frequencies;
    double duty = 0.5;
    double jitterSeconds = 0;
    std::uint64_t seed = 1;

    static PulseProfile fixed(double hz, double startSeconds = 0);
    static PulseProfile ramp(double fromHz, double toHz, double startSeconds, double endSeconds);
};

class PulseTrain final : public Waveform {
  public:
    // Throws BoardError for an empty profile, unsorted points, negative frequencies or a duty
    // outside (0, 1).
    explicit PulseTrain(PulseProfile profile);
    std::optional<Transition> next() override;
    void restart() override;

    // The time at which the integrated frequency reaches `cycles`; nullopt if it never does.
    std::optional<double> timeOfPhase(double cycles);

  private:
    PulseProfile profile_;
    std::vector<double> phaseAt_;  // integrated cycles at each profile point
    std::size_t segment_ = 0;
    std::uint64_t pulse_ = 0;
    bool risingNext_ = true;
    double last_ = 0;
    std::mt19937_64 random_;
};

}  // namespace board
