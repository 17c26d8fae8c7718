// Where the engine differs from the core, and the board performs the core's part: CONTROL as MRS
// reads it (the engine keeps a bit this core does not have), and the local exclusive monitor
// (the engine keeps it open across exception entries and returns; the core closes it).
#include <optional>
#include <utility>

#include "board/core/Exceptions.h"
#include "board/models/SystemConfig.h"
#include "board/run/FaultDetection.h"
#include "board/run/Runner.h"

namespace board {

bool Runner::beforeSpecial(std::uint32_t address) {
    const std::optional<Instruction> instruction = decodeAt(address);
    if (!instruction) return true;
    constexpr unsigned kLastNumberedRegister = 12;  // R0-R12 are numbered in a row
    if (instruction->controlReadInto && *instruction->controlReadInto <= kLastNumberedRegister) {
        controlReadInto_ = instruction->controlReadInto;
        deadline_ = 0;  // the next instruction's hook tidies the register
        return true;
    }
    // A load- or store-exclusive off its alignment faults whatever CCR.UNALIGN_TRP says.
    if (const std::optional<Fault> fault =
            alignmentFault(*instruction, parts_.systemConfig.unalignedTraps(),
                           [this](unsigned reg) { return coreRegister(reg); })) {
        raiseFault(*fault);
        return false;
    }
    switch (instruction->exclusive) {
        case ExclusiveAccess::None:
            return true;
        case ExclusiveAccess::Load:
            monitorOpen_ = true;
            return true;
        case ExclusiveAccess::Clear:
            monitorOpen_ = false;
            return true;
        case ExclusiveAccess::Store:
            break;
    }
    const bool open = std::exchange(monitorOpen_, false);
    if (open || instruction->exclusiveStatus > kLastNumberedRegister) return true;
    // Closed: the store does not happen and the status is 1. Charged as the store it is.
    constexpr std::uint32_t kNotStored = 1;
    parts_.context.cycle = cycles_;
    cycles_ += cycleModel_.charge(address, timingAt(address), parts_.emulator);
    ++instructions_;
    parts_.emulator.setReg(UC_ARM_REG_R0 + static_cast<int>(instruction->exclusiveStatus),
                           kNotStored);
    parts_.emulator.setReg(UC_ARM_REG_PC, (address + instruction->size) | 1u);
    return false;
}

void Runner::tidyControlRead() {
    const int reg = UC_ARM_REG_R0 + static_cast<int>(*controlReadInto_);
    controlReadInto_.reset();
    parts_.emulator.setReg(reg, parts_.emulator.reg(reg) & ExceptionUnit::kControlImplemented);
}

}  // namespace board
