#include "board/run/Traps.h"

namespace board {

std::optional<Fault> ccrTrap(std::uint32_t pc, const InstructionTiming& timing,
                             const TrapSettings& settings, const InstructionAtPc& instruction,
                             const RegisterReader& reg) {
    if (settings.divideByZero && timing.divides() && reg(timing.divisor()) == 0) {
        return divideByZero(pc);
    }
    if (!settings.unaligned || timing.size == 0) return std::nullopt;
    const std::optional<Instruction> decoded = instruction();
    if (!decoded) return std::nullopt;
    return alignmentFault(*decoded, true, reg);
}

std::optional<Fault> misalignedMultiWord(const InstructionTiming& timing,
                                         const InstructionAtPc& instruction,
                                         const RegisterReader& reg) {
    if ((reg(timing.base()) & 3u) == 0) return std::nullopt;
    // Rare: decode it again for the fault's text.
    const std::optional<Instruction> decoded = instruction();
    return decoded ? alignmentFault(*decoded, false, reg) : std::nullopt;
}

}  // namespace board
