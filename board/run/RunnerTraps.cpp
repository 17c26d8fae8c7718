// The traps the run loop checks before an instruction: CCR.DIV_0_TRP and UNALIGN_TRP, and the
// multi-word access off a word boundary that faults whatever CCR says. The faults themselves are
// built beside the others, in run/FaultDetection.
#include <algorithm>
#include <optional>

#include "board/core/Exceptions.h"
#include "board/decode/ThumbDecoder.h"
#include "board/models/SystemConfig.h"
#include "board/run/FaultDetection.h"
#include "board/run/Runner.h"

namespace board {

bool Runner::misalignedMultiWord(std::uint32_t address, const InstructionTiming& timing) {
    const std::uint32_t base = parts_.emulator.reg(UC_ARM_REG_R0 + static_cast<int>(timing.base()));
    if ((base & 3u) == 0) return false;
    // Rare: decode it again for the fault's text.
    const std::optional<Instruction> instruction = decodeAt(address);
    const std::optional<Fault> fault =
        instruction ? alignmentFault(*instruction, false,
                                     [this](unsigned reg) { return coreRegister(reg); })
                    : std::nullopt;
    if (!fault) return false;
    raiseFault(*fault);
    return true;
}

bool Runner::passesTraps(std::uint32_t address, const InstructionTiming& timing) {
    const SystemConfig& config = parts_.systemConfig;
    if (config.divideByZeroTraps() && timing.divides() &&
        parts_.emulator.reg(UC_ARM_REG_R0 + static_cast<int>(timing.divisor())) == 0) {
        raiseFault(divideByZero(address));
        return false;
    }
    if (!config.unalignedTraps() || timing.size == 0) return true;
    const std::optional<Instruction> instruction = decodeAt(address);
    if (!instruction) return true;
    const std::optional<Fault> fault =
        alignmentFault(*instruction, true, [this](unsigned reg) { return coreRegister(reg); });
    if (!fault) return true;
    raiseFault(*fault);
    return false;
}

}  // namespace board
