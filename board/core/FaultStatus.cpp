#include "board/core/FaultStatus.h"

#include "board/core/ExceptionNumbers.h"

namespace board {
namespace {
using Numbers = ExceptionNumbers;
}  // namespace

std::uint32_t cfsrBit(FaultKind kind) {
    switch (kind) {
        case FaultKind::InstructionAccessViolation:
            return FaultStatus::kIaccViol;
        case FaultKind::DataAccessViolation:
            return FaultStatus::kDaccViol;
        case FaultKind::InstructionBusError:
            return FaultStatus::kIBusErr;
        case FaultKind::PreciseDataBusError:
            return FaultStatus::kPreciseErr;
        case FaultKind::StackingBusError:
            return FaultStatus::kStkErr;
        case FaultKind::UnstackingBusError:
            return FaultStatus::kUnstkErr;
        case FaultKind::UndefinedInstruction:
            return FaultStatus::kUndefInstr;
        case FaultKind::InvalidState:
            return FaultStatus::kInvState;
        case FaultKind::InvalidPc:
            return FaultStatus::kInvPc;
        case FaultKind::NoCoprocessor:
            return FaultStatus::kNoCp;
        case FaultKind::UnalignedAccess:
            return FaultStatus::kUnaligned;
        case FaultKind::DivideByZero:
            return FaultStatus::kDivByZero;
        case FaultKind::DebugEvent:
            return 0;  // HFSR.DEBUGEVT, set with the escalation
    }
    // Reached only by a value outside the enumeration; 0 makes the OR in record() change nothing.
    return 0;
}

unsigned faultException(FaultKind kind) {
    switch (kind) {
        case FaultKind::InstructionAccessViolation:
        case FaultKind::DataAccessViolation:
            return Numbers::kMemManage;
        case FaultKind::InstructionBusError:
        case FaultKind::PreciseDataBusError:
        case FaultKind::StackingBusError:
        case FaultKind::UnstackingBusError:
            return Numbers::kBusFault;
        case FaultKind::DebugEvent:
            return Numbers::kDebugMonitor;
        default:
            return Numbers::kUsageFault;
    }
}

// Returns string literals, which live for the whole run, so callers may keep the pointer and must
// not free it.
const char* faultName(FaultKind kind) {
    switch (kind) {
        case FaultKind::InstructionAccessViolation:
            return "instruction access violation (IACCVIOL)";
        case FaultKind::DataAccessViolation:
            return "data access violation (DACCVIOL)";
        case FaultKind::InstructionBusError:
            return "instruction bus error (IBUSERR)";
        case FaultKind::PreciseDataBusError:
            return "precise data bus error (PRECISERR)";
        case FaultKind::StackingBusError:
            return "bus error on exception stacking (STKERR)";
        case FaultKind::UnstackingBusError:
            return "bus error on exception unstacking (UNSTKERR)";
        case FaultKind::UndefinedInstruction:
            return "undefined instruction (UNDEFINSTR)";
        case FaultKind::InvalidState:
            return "invalid state (INVSTATE)";
        case FaultKind::InvalidPc:
            return "invalid exception return (INVPC)";
        case FaultKind::NoCoprocessor:
            return "no coprocessor (NOCP)";
        case FaultKind::UnalignedAccess:
            return "unaligned access (UNALIGNED)";
        case FaultKind::DivideByZero:
            return "divide by zero (DIVBYZERO)";
        case FaultKind::DebugEvent:
            return "debug event (DEBUGEVT)";
    }
    return "fault";
}

// Bits are ORed in, so those of earlier faults stay: a DivideByZero gives 0x02000000, and a
// DataAccessViolation with an address after it gives 0x02000082 (DACCVIOL and the MMFAR VALID bit
// added).
void FaultStatus::record(const Fault& fault) {
    cfsr |= cfsrBit(fault.kind);
    // Without an address, MMFAR, BFAR and their VALID bits keep what they held.
    if (!fault.address) return;
    // Only these two kinds own an address register; an address that comes with another kind is
    // ignored.
    if (fault.kind == FaultKind::DataAccessViolation) {
        mmfar = *fault.address;
        cfsr |= kMmarValid;
    } else if (fault.kind == FaultKind::PreciseDataBusError) {
        bfar = *fault.address;
        cfsr |= kBfarValid;
    }
}

}  // namespace board
