// The table of core behaviours that the suite compares between the board and QEMU: one named
// case per behaviour, each a test program in programs/. A case the board's core cannot run yet
// names what it lacks, so the core work takes them on one by one by clearing that field.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace core_test {

// A result word (or some of its bits) whose value the architecture leaves UNKNOWN or to the
// implementation, so the two models may differ there and both be right.
struct Uncompared {
    std::size_t slot;            // index in the results array
    std::uint32_t comparedBits;  // the bits that are compared all the same (0: none)
    const char* why;
};

struct CoreCase {
    const char* name;        // the test's name
    const char* program;     // programs/<program>.c or .s, built as <program>.elf
    const char* boardLacks;  // what the board's core does not model yet, or nullptr
    std::vector<Uncompared> uncompared;
};

const std::vector<CoreCase>& coreCases();

// Lets GoogleTest show a case by its name.
void PrintTo(const CoreCase& c, std::ostream* out);

}  // namespace core_test
