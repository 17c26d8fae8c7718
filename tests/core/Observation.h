// What one run of a core test program showed: whether it reached results_done, and the results
// array it wrote on the way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core_test {

// The programs' array size (RESULT_SLOTS in programs/core.h).
constexpr std::size_t kResultSlots = 64;

struct Observation {
    bool reachedDone = false;      // stopped at the breakpoint on results_done
    std::string stop;              // where and why it stopped, when it did not get there
    std::uint32_t unexpected = 0;  // the first exception the program did not expect, or 0
    std::uint32_t count = 0;       // words the program recorded (more than kResultSlots: overflow)
    std::vector<std::uint32_t> results;  // the first min(count, kResultSlots) words
    std::string log;                     // what gdb and the model printed, for failure messages
};

}  // namespace core_test
