#include "board/core/CycleModel.h"

#include <unicorn/unicorn.h>

#include "board/engine/Emulator.h"

namespace board {
namespace {
constexpr std::uint32_t kMaxSkippedBytes = 16;  // an IT block: four instructions of four bytes
constexpr unsigned kItBlockLength = 4;

int engineRegister(unsigned number) {
    switch (number) {
        case 13:
            return UC_ARM_REG_SP;
        case 14:
            return UC_ARM_REG_LR;
        case 15:
            return UC_ARM_REG_PC;
        default:
            return UC_ARM_REG_R0 + static_cast<int>(number);
    }
}
}  // namespace

Cycles CycleModel::settleJump(std::uint32_t pc, const InstructionTiming& timing) const {
    if (last_.has(InstructionTiming::kWritesPc)) return refill(pc, timing);
    // The engine does not report a conditional instruction whose condition fails; on the
    // device each takes a cycle.
    return skippedBetween(next_, pc);
}

Cycles CycleModel::refill(std::uint32_t target, const InstructionTiming& timing) const {
    // One fetch at best; a second when a 32-bit target straddles a word, and one more when the
    // address comes from a register or memory and could not be computed early.
    Cycles cycles = 1;
    if (timing.size == 4 && (target & 2u) != 0) ++cycles;
    if (last_.has(InstructionTiming::kIndirect)) ++cycles;
    if (flashRange_.contains(target)) cycles += waitStates_;
    return cycles;
}

unsigned CycleModel::skippedBetween(std::uint32_t from, std::uint32_t to) const {
    if (to < from || to - from > kMaxSkippedBytes || !flashRange_.contains(from) ||
        !flashRange_.contains(to)) {
        return 0;
    }
    unsigned skipped = 0;
    for (std::uint32_t at = from; at < to && skipped < kItBlockLength; ++skipped) {
        const InstructionTiming& timing = flash_[(at - flashRange_.begin) >> 1];
        if (timing.size == 0) return 0;  // not an instruction: not a skip
        at += timing.size;
    }
    return skipped;
}

Cycles CycleModel::divide(const InstructionTiming& timing, const Emulator& emulator) const {
    return divideCycles(emulator.reg(engineRegister(timing.dividend())),
                        emulator.reg(engineRegister(timing.divisor())),
                        timing.has(InstructionTiming::kSignedDivide));
}

}  // namespace board
