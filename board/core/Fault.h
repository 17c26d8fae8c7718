// A synchronous fault the core raises at an instruction: what the detection side (the run loop,
// the engine's reports, the decoder's traps) hands the exception unit, which picks the handler
// (the configurable fault's own, or hard fault when that one is disabled or cannot preempt),
// records the fault status registers and enters it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/Types.h"

namespace board {

// One per status bit a fault sets; the fault status register and bit come with the kind.
enum class FaultKind : std::uint8_t {
    // Memory management (MMFSR): execution from an execute-never region; a data access the
    // default memory map forbids.
    InstructionAccessViolation,  // IACCVIOL
    DataAccessViolation,         // DACCVIOL, MMFAR valid
    // Bus (BFSR).
    InstructionBusError,  // IBUSERR: a fetch where nothing answers
    PreciseDataBusError,  // PRECISERR, BFAR valid
    StackingBusError,     // STKERR
    UnstackingBusError,   // UNSTKERR
    // Usage (UFSR).
    UndefinedInstruction,  // UNDEFINSTR
    InvalidState,          // INVSTATE: execution with the Thumb bit clear
    InvalidPc,             // INVPC: an invalid EXC_RETURN
    NoCoprocessor,         // NOCP: an FP instruction with the FPU's access disabled
    UnalignedAccess,       // UNALIGNED: a multi-word access, or any with CCR.UNALIGN_TRP
    DivideByZero,          // DIVBYZERO: with CCR.DIV_0_TRP
    // Debug (HFSR.DEBUGEVT, with DFSR's event bit): a BKPT instruction or an FPB breakpoint
    // while neither halting debug (DHCSR.C_DEBUGEN) nor the debug monitor takes it. The debug
    // monitor's handler is never enabled on the board, so it escalates to hard fault.
    DebugEvent,
};

struct Fault {
    FaultKind kind = FaultKind::UndefinedInstruction;
    std::uint32_t pc = 0;                  // the faulting instruction: the stacked return address
    std::optional<std::uint32_t> address;  // the data address, for MMFAR or BFAR
    std::string cause;                     // one line for the summary: what the program did
};

// What the exception unit did with a fault.
struct FaultTaken {
    unsigned exception =
        0;  // the handler entered: 3 hard fault, 4 memory management, 5 bus, 6 usage
    Cycles cost = 0;
    bool escalated = false;  // hard fault because the fault's own handler was disabled or blocked
    // No handler could be entered (a fault in the hard fault or NMI handler, or with FAULTMASK
    // set): the core locks up, which the board reports as a guest error; exception is 0.
    bool lockup = false;
};

}  // namespace board
