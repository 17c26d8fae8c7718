#include "board/run/FaultDetection.h"

#include "board/Types.h"
#include "board/engine/EngineException.h"
#include "board/models/DeviceMap.h"

namespace board {
namespace {
constexpr unsigned kPc = 15;
// A load or store based on the PC reads from the instruction's address + 4, aligned down to a
// word.
constexpr std::uint32_t kPcReadAhead = 4;

// The address field stays empty unless the caller fills it. Only dataAccessFault() does; the fetch
// and alignment faults name their address in the cause text alone.
Fault make(FaultKind kind, std::uint32_t pc, std::string cause,
           std::optional<std::uint32_t> address = std::nullopt) {
    return Fault{kind, pc, address, std::move(cause)};
}

std::string at(std::uint32_t pc) {
    return " at " + hex(pc);
}
}  // namespace

// The address fetched from is also the fault's PC. Execute-never is tested before presence, so an
// area that is both execute-never and absent gives an access violation, not a bus error.
std::optional<Fault> fetchFault(std::uint32_t address) {
    const DeviceArea& area = DeviceMap::areaOf(address);
    if (area.executeNever) {
        return make(FaultKind::InstructionAccessViolation, address,
                    "instruction fetch from " + hex(address) + " in " + area.name +
                        ", where the default memory map forbids execution");
    }
    if (!area.present) {
        return make(FaultKind::InstructionBusError, address,
                    "instruction fetch from " + hex(address) + " in " + area.name +
                        ", where nothing is on the device's bus");
    }
    return std::nullopt;
}

// `pc` is the accessing instruction and `address` its target, and the fault records both. The size
// is given in bytes but reported in bits: 4 becomes "32-bit".
std::optional<Fault> dataAccessFault(std::uint32_t address, unsigned bytes, bool write,
                                     std::uint32_t pc) {
    const DeviceArea& area = DeviceMap::areaOf(address);
    if (area.present) return std::nullopt;
    return make(FaultKind::PreciseDataBusError, pc,
                std::to_string(bytes * 8) + "-bit " + (write ? "write to " : "read of ") +
                    hex(address) + " in " + area.name + ", where nothing is on the device's bus," +
                    at(pc),
                address);
}

Fault undefinedInstruction(std::uint32_t pc) {
    return make(FaultKind::UndefinedInstruction, pc, "undefined instruction" + at(pc));
}

Fault invalidState(std::uint32_t pc) {
    return make(FaultKind::InvalidState, pc,
                "execution with the Thumb bit clear" + at(pc) +
                    " (an interworking branch to an even address)");
}

// The kind is the same either way; `floatingPoint` chooses only the wording, so the caller must
// know which case it has.
Fault noCoprocessor(std::uint32_t pc, bool floatingPoint) {
    return make(FaultKind::NoCoprocessor, pc,
                floatingPoint ? "floating-point instruction" + at(pc) +
                                    " while CPACR denies access to coprocessors 10 and 11"
                              : "instruction for a coprocessor the core does not have" + at(pc));
}

Fault divideByZero(std::uint32_t pc) {
    return make(FaultKind::DivideByZero, pc, "divide by zero" + at(pc) + " (CCR.DIV_0_TRP)");
}

// The source changes only the text; both cases are the same kind of debug event.
Fault untakenBreakpoint(std::uint32_t pc, BreakpointSource source) {
    const char* what = source == BreakpointSource::Instruction ? "breakpoint instruction (BKPT)"
                                                               : "FPB breakpoint";
    return make(FaultKind::DebugEvent, pc,
                std::string(what) + at(pc) +
                    " with halting debug disabled (DHCSR.C_DEBUGEN clear) and no debug monitor");
}

std::optional<Fault> engineExceptionFault(std::uint32_t number, std::uint32_t pc) {
    switch (static_cast<EngineException>(number)) {
        case EngineException::UndefinedInstruction:
            return undefinedInstruction(pc);
        case EngineException::PrefetchAbort:
            // A fetch the engine's own map refused: execute-never, or nothing there.
            return fetchFault(pc);
        case EngineException::NoCoprocessor:
            return noCoprocessor(pc, false);
        case EngineException::InvalidState:
            return invalidState(pc);
        case EngineException::Unaligned:
            return make(FaultKind::UnalignedAccess, pc, "unaligned access" + at(pc));
        default:
            return std::nullopt;
    }
}

// `reg` must give the register values from before the instruction runs, as a load or a write-back
// may change the base or index.
std::uint32_t accessAddress(const MemoryOperand& memory, std::uint32_t pc,
                            const RegisterReader& reg) {
    // For a PC base at 0x1002, 0x1006 is aligned down to 0x1004; at 0x1000 the result is 0x1004
    // too.
    const std::uint32_t base = memory.base == kPc ? (pc + kPcReadAhead) & ~3u : reg(memory.base);
    // Post-indexing accesses the plain base; the offset only changes the register afterwards.
    if (memory.postIndexed) return base;
    // A negative offset works through 32-bit wrap-around: -4 becomes 0xFFFFFFFC, and adding it
    // takes 4 off the base.
    std::uint32_t address = base + static_cast<std::uint32_t>(memory.offset);
    if (memory.index) {
        // An index of 3 with shift 2 moves the address by 12 bytes, up or down as subtractIndex
        // says.
        const std::uint32_t index = reg(*memory.index) << memory.shift;
        address = memory.subtractIndex ? address - index : address + index;
    }
    return address;
}

// Checks the instruction from its decoded form and the current registers, without performing the
// access. Multi-word and exclusive accesses must be aligned whatever the trap setting; other
// accesses count only with `unalignedTrap` set.
std::optional<Fault> alignmentFault(const Instruction& instruction, bool unalignedTrap,
                                    const RegisterReader& reg) {
    if (!instruction.memory) return std::nullopt;
    const std::uint32_t pc = instruction.address;
    const bool multiWord = instruction.multiWord();
    const bool exclusive = instruction.exclusive == ExclusiveAccess::Load ||
                           instruction.exclusive == ExclusiveAccess::Store;
    // A multi-word transfer needs only word alignment, however many bytes it moves in all.
    const unsigned bytes = multiWord ? 4 : instruction.memory->elementBytes;
    // A single byte is aligned at every address. Leaving here also spares the register reads for
    // ordinary accesses while the trap is off.
    if (bytes == 1 || (!multiWord && !exclusive && !unalignedTrap)) return std::nullopt;
    const std::uint32_t address = accessAddress(*instruction.memory, pc, reg);
    // A halfword at 0x20000002 passes, while a word there leaves remainder 2 and faults.
    if (address % bytes == 0) return std::nullopt;
    const std::string what = multiWord   ? "multi-word access (" + instruction.mnemonic + ")"
                             : exclusive ? "exclusive access (" + instruction.mnemonic + ")"
                                         : std::to_string(bytes * 8) + "-bit access (" +
                                               instruction.mnemonic + ", CCR.UNALIGN_TRP)";
    // UNALIGNED records no address: the status registers keep none for a usage fault.
    return make(FaultKind::UnalignedAccess, pc,
                "unaligned " + what + " to " + hex(address) + at(pc));
}

}  // namespace board
