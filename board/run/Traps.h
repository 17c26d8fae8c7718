// The faults the run loop checks for before an instruction runs, beside the ones the engine
// reports (run/FaultDetection.h): CCR's configurable traps (DIV_0_TRP, UNALIGN_TRP) and the
// multi-word access off a word boundary, which faults whatever CCR says. Plain functions of the
// instruction and the registers, so that they need no engine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "board/core/Fault.h"
#include "board/core/InstructionTiming.h"
#include "board/decode/Instruction.h"
#include "board/run/FaultDetection.h"

namespace board {

// What CCR asks for.
struct TrapSettings {
    bool divideByZero = false;  // CCR.DIV_0_TRP
    bool unaligned = false;     // CCR.UNALIGN_TRP
};

// The instruction at the PC, decoded only where a trap needs it (none when it does not decode).
using InstructionAtPc = std::function<std::optional<Instruction>()>;

// The fault of the instruction at `pc` that CCR's traps raise: a division by a zero register, a
// halfword or word access off its alignment; none when it does not trap.
std::optional<Fault> ccrTrap(std::uint32_t pc, const InstructionTiming& timing,
                             const TrapSettings& settings, const InstructionAtPc& instruction,
                             const RegisterReader& reg);

// The fault of a word-aligned multi-word access (LDM, STM, PUSH, POP, LDRD, STRD) whose base
// register is off a word boundary; none when it is aligned.
std::optional<Fault> misalignedMultiWord(const InstructionTiming& timing,
                                         const InstructionAtPc& instruction,
                                         const RegisterReader& reg);

}  // namespace board
