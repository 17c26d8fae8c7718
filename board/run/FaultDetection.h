// What the core does on the device where the engine, the bus or the run loop meets something it
// cannot run: the fault the program takes (through its vector table), or nothing, where the
// device would have answered and only the board lacks a model (the board's gap: a guest error).
// The device's memory map (models/DeviceMap.h) tells the two apart. Each Fault carries the
// faulting instruction's address, the data address where the status registers record one, and
// one line for the summary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/core/Fault.h"
#include "board/decode/Instruction.h"

namespace board {

// A fetch from `address` that nothing of the board serves, after a branch: IACCVIOL where the
// default memory map forbids execution, IBUSERR where the device has nothing; none in the
// board's gap. The faulting address is the fetch's own.
std::optional<Fault> fetchFault(std::uint32_t address);

// A data access that nothing of the board answers: PRECISERR with BFAR where the device has
// nothing; none in the board's gap.
std::optional<Fault> dataAccessFault(std::uint32_t address, unsigned bytes, bool write,
                                     std::uint32_t pc);

Fault undefinedInstruction(std::uint32_t pc);
// Execution at `pc` with the Thumb bit clear, after an interworking branch to an even address.
Fault invalidState(std::uint32_t pc);
// A floating-point instruction while CPACR denies the FPU, or an instruction for a coprocessor
// this core does not have.
Fault noCoprocessor(std::uint32_t pc, bool floatingPoint);
Fault divideByZero(std::uint32_t pc);

// Where a breakpoint debug event comes from.
enum class BreakpointSource : std::uint8_t { Instruction, Comparator };
// A breakpoint debug event before the instruction at `pc` (a BKPT instruction, or an FPB
// comparator's match) that neither halting debug nor the debug monitor takes.
Fault untakenBreakpoint(std::uint32_t pc, BreakpointSource source);

// The fault behind one of the engine's processor exceptions at `pc` (undefined instruction,
// prefetch abort, absent coprocessor, invalid state, unaligned access); none for the others
// (supervisor call, breakpoint, ...), which are not faults the board takes.
std::optional<Fault> engineExceptionFault(std::uint32_t number, std::uint32_t pc);

// Reads core register 0-15 as the instruction will see it (the PC as the instruction's own
// address).
using RegisterReader = std::function<std::uint32_t(unsigned)>;

// The address a load or store will access first, computed before it runs.
std::uint32_t accessAddress(const MemoryOperand& memory, std::uint32_t pc,
                            const RegisterReader& reg);

// An access the core refuses for its alignment: a multi-word access (LDM, STM, PUSH, POP, LDRD,
// STRD) off a word boundary and a load- or store-exclusive off its own, whatever CCR says, and
// with CCR.UNALIGN_TRP any halfword or word access off its own. None when the access is aligned or
// the instruction does not access memory.
std::optional<Fault> alignmentFault(const Instruction& instruction, bool unalignedTrap,
                                    const RegisterReader& reg);

}  // namespace board
