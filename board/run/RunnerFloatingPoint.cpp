// Lazy floating-point preparation: while the exception unit owes a lazy save or a new context's
// FPSCR, floating-point instructions take the slow path, and that work is done before the first.
#include <optional>

#include "board/core/Exceptions.h"
#include "board/run/CodeMap.h"
#include "board/run/Runner.h"

namespace board {

bool Runner::isFloatingPoint(std::uint32_t address) const {
    if (parts_.code.covers(address)) {
        return (parts_.code.flagsAt(address) & CodeMap::kFloatingPoint) != 0;
    }
    // Code in RAM is decoded where it runs: it may have changed since it last ran.
    const std::optional<Instruction> instruction = decodeAt(address);
    return instruction && instruction->floatingPoint();
}

bool Runner::prepareFloatingPoint(std::uint32_t address) {
    const FpPreparation done = parts_.exceptions.beforeFloatingPoint();
    cycles_ += done.cost;
    updateFpWatch();
    if (!done.restart) return true;
    parts_.emulator.setReg(UC_ARM_REG_PC, address | 1u);
    return false;
}

void Runner::updateFpWatch() {
    fpWatch_ = parts_.exceptions.watchesFloatingPoint();
    runMask_ = fpWatch_ ? kRunFlags | CodeMap::kFloatingPoint : kRunFlags;
}

}  // namespace board
