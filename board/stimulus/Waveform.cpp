/*
 * Produces level changes one at a time, either from a sorted list or from a frequency profile. For
 * a profile, the constructor integrates frequency into a phase at each point, and next() asks
 * timeOfPhase() when each edge's phase is reached, then adds the jitter. Both sources keep a
 * position that restart() rewinds.
 */
#include "board/stimulus/Waveform.h"

#include <algorithm>
#include <cmath>

namespace board {

TransitionList::TransitionList(std::vector<Transition> transitions)
    : transitions_(std::move(transitions)) {
    // Stable, so of several changes at the same time the one given last decides the level.
    std::stable_sort(
        transitions_.begin(), transitions_.end(),
        [](const Transition& a, const Transition& b) { return a.seconds < b.seconds; });
}

std::optional<Transition> TransitionList::next() {
    if (cursor_ == transitions_.size()) return std::nullopt;
    return transitions_[cursor_++];
}

// The result is in pair order, not time order: rises at 1 and 2 with width 3 give 1, 4, 2, 5,
// which TransitionList sorts.
std::vector<Transition> pulsesAt(const std::vector<double>& risingEdges, double widthSeconds) {
    std::vector<Transition> transitions;
    for (double rise : risingEdges) {
        transitions.push_back({rise, Drive::High});
        transitions.push_back({rise + widthSeconds, Drive::Low});
    }
    return transitions;
}

PulseProfile PulseProfile::fixed(double hz, double startSeconds) {
    return PulseProfile{{{startSeconds, hz}}};
}

PulseProfile PulseProfile::ramp(double fromHz, double toHz, double startSeconds, double endSeconds) {
    return PulseProfile{{{startSeconds, fromHz}, {endSeconds, toHz}}};
}

PulseTrain::PulseTrain(PulseProfile profile) : profile_(std::move(profile)) {
    if (profile_.frequencies.empty()) throw BoardError("pulse train: the frequency profile is empty");
    // Written as a negated test so that a NaN duty is refused too.
    if (!(profile_.duty > 0 && profile_.duty < 1))
        throw BoardError("pulse train: duty must be in (0, 1)");
    if (profile_.jitterSeconds < 0) throw BoardError("pulse train: negative jitter");
    phaseAt_.push_back(0);
    for (std::size_t index = 0; index < profile_.frequencies.size(); ++index) {
        const FrequencyPoint& point = profile_.frequencies[index];
        if (point.hz < 0) throw BoardError("pulse train: negative frequency");
        if (index == 0) continue;
        const FrequencyPoint& before = profile_.frequencies[index - 1];
        if (point.seconds <= before.seconds) throw BoardError("pulse train: times must increase");
        // The mean frequency times the duration: 10 to 30 Hz over 2 s adds 40 cycles.
        phaseAt_.push_back(phaseAt_.back() +
                           (before.hz + point.hz) / 2 * (point.seconds - before.seconds));
    }
    restart();
}

void PulseTrain::restart() {
    segment_ = 0;
    pulse_ = 0;
    risingNext_ = true;
    // The earliest time jitter can give the first edge, so the clamp in next() leaves that edge
    // alone.
    last_ = profile_.frequencies.front().seconds - profile_.jitterSeconds;
    random_.seed(profile_.seed);
}

// The segment only moves forward, so between restarts the phases asked for must not decrease.
std::optional<double> PulseTrain::timeOfPhase(double cycles) {
    const auto& points = profile_.frequencies;
    while (segment_ + 1 < points.size() && phaseAt_[segment_ + 1] <= cycles) ++segment_;
    const FrequencyPoint& from = points[segment_];
    const double remaining = cycles - phaseAt_[segment_];
    // Also avoids dividing 0 by 0 where a segment starts at 0 Hz.
    if (remaining <= 0) return from.seconds;
    if (segment_ + 1 == points.size()) {
        if (from.hz <= 0) return std::nullopt;
        return from.seconds + remaining / from.hz;
    }
    // Within a segment the phase is hz * t + slope * t^2 / 2; this root form stays exact when the
    // slope is 0 and does not cancel when it is small.
    const FrequencyPoint& to = points[segment_ + 1];
    const double half = (to.hz - from.hz) / (2 * (to.seconds - from.seconds));
    // From 10 to 30 Hz over 2 s, half is 5; 15 cycles in, the root is 20 and the offset 30 / 30 =
    // 1 s. The max() absorbs rounding below zero when a ramp falls to 0 Hz.
    const double root = std::sqrt(std::max(0.0, from.hz * from.hz + 4 * half * remaining));
    return from.seconds + 2 * remaining / (from.hz + root);
}

std::optional<Transition> PulseTrain::next() {
    const double phase = static_cast<double>(pulse_) + (risingNext_ ? 0.0 : profile_.duty);
    const std::optional<double> at = timeOfPhase(phase);
    // Leaves before any state changes, so further calls also return nullopt.
    if (!at) return std::nullopt;
    Transition transition{*at, risingNext_ ? Drive::High : Drive::Low};
    if (!risingNext_) ++pulse_;
    risingNext_ = !risingNext_;
    if (profile_.jitterSeconds > 0) {
        // 53 random bits to a uniform double in [0, 1): the same on every standard library.
        const double unit = static_cast<double>(random_() >> 11) * 0x1.0p-53;
        transition.seconds += (2 * unit - 1) * profile_.jitterSeconds;
    }
    // Jitter larger than the gap between edges could swap them; the later edge is held at the
    // earlier one's time instead.
    transition.seconds = std::max(transition.seconds, last_);
    last_ = transition.seconds;
    return transition;
}

}  // namespace board
