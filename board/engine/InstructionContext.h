// Where the core is: the instruction being executed and its cycle. The run loop's code hook keeps
// it up to date, so every access and every guest error is stamped with the PC of the instruction
// that made it.
#pragma once

#include <cstdint>

#include "board/Types.h"

namespace board {

struct InstructionContext {
    std::uint32_t pc = 0;
    Cycles cycle = 0;
};

}  // namespace board
