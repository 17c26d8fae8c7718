// What an instruction costs on a Cortex-M4, from its decoded class: the cycles it takes when the
// flow falls through to the next instruction, and the facts the cycle model needs to add the
// rest at run time (a taken branch's pipeline refill, pipelined loads and stores, IT folding, a
// divide's early termination). The choices where the processor's timing table gives a range are
// in docs/board.md.
#pragma once

#include <cstdint>

#include "board/decode/Instruction.h"

namespace board {

struct InstructionTiming {
    static constexpr std::uint8_t kLoad = 1;      // a single load: pipelines after a load
    static constexpr std::uint8_t kStore = 2;     // a single store: waits after a store
    static constexpr std::uint8_t kWritesPc = 4;  // when the flow goes elsewhere, a refill follows
    static constexpr std::uint8_t kIndirect = 8;  // the target comes from a register or memory
    static constexpr std::uint8_t kIfThen = 16;   // folds into a 16-bit instruction before it
    static constexpr std::uint8_t kUnsignedDivide = 32;
    static constexpr std::uint8_t kSignedDivide = 64;
    // LDM, STM, PUSH, POP, LDRD, STRD: the base register (in operands) must hold a word-aligned
    // address, or the core faults. Their offsets are multiples of 4, so the base decides.
    static constexpr std::uint8_t kWordAligned = 128;

    std::uint8_t cycles = 1;  // falling through, unpipelined
    std::uint8_t size = 2;    // bytes
    std::uint8_t flags = 0;
    // Divides: the dividend's register << 4 | the divisor's; word-aligned accesses: the base's.
    std::uint8_t operands = 0;

    bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
    bool divides() const { return (flags & (kUnsignedDivide | kSignedDivide)) != 0; }
    unsigned dividend() const { return operands >> 4; }
    unsigned divisor() const { return operands & 0xFu; }
    unsigned base() const { return operands & 0xFu; }
};

// The timing of a decoded instruction.
InstructionTiming timingOf(const Instruction& instruction);

// The time of UDIV (or SDIV, on the magnitudes): 2 cycles when the quotient is 0 or the divisor
// is 0, else 1 cycle per 3 quotient bits after the first cycle, at most 12.
unsigned divideCycles(std::uint32_t dividend, std::uint32_t divisor, bool isSigned);

}  // namespace board
