#include "pulseboard/RecordTracker.h"

namespace pulseboard {

void RecordTracker::periodStep(std::uint32_t fillLevel, double seconds) {
    if (steps_++ == 0) firstStep_ = seconds;
    // The step stores only below the buffer's end (the image's guard against a host write of a
    // large `o`); 0 is the step without a sample.
    if (fillLevel == 0 || fillLevel > kLastIndex) return;
    if (fillLevel == 1) {
        ++started_;
        latest_.clear();
        latestComplete_ = false;
    }
    latest_.push_back({fillLevel, seconds});
    if (fillLevel == kLastIndex) {
        ++completed_;
        latestComplete_ = true;
    }
}

}  // namespace pulseboard
