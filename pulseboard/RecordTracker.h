// Follows the image's record machine from the outside: every period step writes the fill level
// `o` exactly once (the next sample's index, or 0 when no sample is taken), so the board's
// watchpoint on `o` sees each window, when it was, and which index it filled.
#pragma once

#include <cstdint>
#include <vector>

namespace pulseboard {

struct RecordedSample {
    std::uint32_t index = 0;  // element of `i`
    double seconds = 0;       // simulated time of the period step that stored it
};

class RecordTracker {
  public:
    static constexpr std::uint32_t kLastIndex = 5999;

    // One guest write of `o` with the value written, at a simulated time.
    void periodStep(std::uint32_t fillLevel, double seconds);

    std::uint64_t periodSteps() const { return steps_; }
    double firstStepSeconds() const { return firstStep_; }
    // Records begun (a step that stored index 1).
    unsigned recordsStarted() const { return started_; }
    // Records that reached index 5999.
    unsigned recordsCompleted() const { return completed_; }
    // The samples of the latest record in the order stored (a host write of `o` can make the
    // indices jump).
    const std::vector<RecordedSample>& latest() const { return latest_; }
    // Whether the latest record filled the buffer.
    bool latestComplete() const { return latestComplete_; }

  private:
    std::uint64_t steps_ = 0;
    double firstStep_ = 0;
    unsigned started_ = 0, completed_ = 0;
    std::vector<RecordedSample> latest_;
    bool latestComplete_ = false;
};

}  // namespace pulseboard
