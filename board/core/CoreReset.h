// The core's part of a hardware reset: the registers as the architecture defines them after
// reset, SP and PC from the first two entries of the vector table at address 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace board {

class Emulator;

struct CoreReset {
    std::uint32_t entry = 0;  // the reset vector as the table holds it
    // A fault the device would take at once: a reset vector without the Thumb bit.
    std::optional<std::string> fault;
};

// R0-R12 and S0-S31 0; LR 0xFFFFFFFF; SP from entry 0; PC from entry 1; xPSR with only the
// Thumb bit; CONTROL, PRIMASK, FAULTMASK, BASEPRI and FPSCR 0.
CoreReset resetCore(Emulator& emulator);

}  // namespace board
