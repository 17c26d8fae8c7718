// The Cortex-M4's instruction timing as the run sees it: each instruction's cost from its timing
// (core/InstructionTiming.h), plus what only the flow shows: the pipeline refill after a taken
// branch, loads pipelined behind a load, a store waiting behind a store, an IT instruction
// folded into the 16-bit instruction before it, the skipped instructions of an IT block, and a
// divide's early termination on its operands.
//
// The engine reports each instruction before it runs, so what an instruction's outcome costs (a
// refill) is settled at the next instruction, before it starts: the cycle count at an
// instruction's start is exact. Flash wait states lengthen every refill (sequential fetches are
// served by the prefetch buffer).
#pragma once

#include <cstdint>
#include <span>

#include "board/Types.h"
#include "board/core/InstructionTiming.h"

namespace board {

class Emulator;

class CycleModel {
  public:
    // `flash` holds the timing of every halfword of `flashRange` (zero where no instruction
    // starts); it must outlive the model.
    CycleModel(Range flashRange, std::span<const InstructionTiming> flash)
        : flashRange_(flashRange), flash_(flash) {}

    void setFlashWaitStates(unsigned waitStates) { waitStates_ = waitStates; }
    unsigned flashWaitStates() const { return waitStates_; }

    // What is owed before the instruction at pc, whose timing is given, can start: the refill
    // when the previous instruction branched, or a cycle for each IT-block instruction the
    // engine skipped. Asking again for the same instruction owes nothing more.
    Cycles settle(std::uint32_t pc, const InstructionTiming& timing) {
        // Inline: the run asks before every instruction, and mostly the last one fell through.
        if (!pending_) return 0;
        pending_ = false;
        fellThrough_ = pc == next_;
        return fellThrough_ ? 0 : settleJump(pc, timing);
    }
    // The cycles of the instruction at pc, which runs now. Inline: the run asks for every
    // instruction; only a divide, whose time depends on its operands, reads registers.
    Cycles charge(std::uint32_t pc, const InstructionTiming& timing, const Emulator& emulator) {
        Cycles cycles = timing.cycles;
        if (fellThrough_ && (timing.flags & kFlowFlags) != 0) cycles = flowCycles(timing, cycles);
        if (timing.divides()) cycles = divide(timing, emulator);
        last_ = timing;
        next_ = pc + timing.size;
        pending_ = true;
        fellThrough_ = false;
        return cycles;
    }
    // The flow left the instruction stream (exception entry or return, a debugger moved the PC):
    // nothing is owed and nothing pipelines across.
    void interrupt() {
        pending_ = false;
        fellThrough_ = false;
    }

  private:
    static constexpr std::uint8_t kFlowFlags =
        InstructionTiming::kLoad | InstructionTiming::kStore | InstructionTiming::kIfThen;
    // A load behind a load, a store behind a store, an IT folded into the instruction before.
    // Inline: most loads and stores ask.
    Cycles flowCycles(const InstructionTiming& timing, Cycles cycles) const {
        if (timing.has(InstructionTiming::kLoad) && last_.has(InstructionTiming::kLoad)) {
            return 1;  // the address phase overlaps the previous load's data phase
        }
        if (timing.has(InstructionTiming::kStore) && last_.has(InstructionTiming::kStore)) {
            return 2;  // nothing pipelines behind a store
        }
        if (timing.has(InstructionTiming::kIfThen) && last_.size == 2 &&
            !last_.has(InstructionTiming::kWritesPc)) {
            return 0;  // folded
        }
        return cycles;
    }
    Cycles divide(const InstructionTiming& timing, const Emulator& emulator) const;
    // The flow did not fall through to pc: a refill after a branch, or skipped IT instructions.
    Cycles settleJump(std::uint32_t pc, const InstructionTiming& timing) const;
    Cycles refill(std::uint32_t target, const InstructionTiming& timing) const;
    unsigned skippedBetween(std::uint32_t from, std::uint32_t to) const;

    Range flashRange_;
    std::span<const InstructionTiming> flash_;
    unsigned waitStates_ = 0;
    // The instruction charged last, while its outcome is not settled.
    bool pending_ = false;
    bool fellThrough_ = false;  // the present instruction follows the last in sequence
    std::uint32_t next_ = 0;    // where the last one falls through to
    InstructionTiming last_;
};

}  // namespace board
