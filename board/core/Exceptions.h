// Exception entry and return for the external interrupts, done by the board because the engine
// does not do them in M-profile mode: a `bx lr` to an EXC_RETURN value only stops the engine with
// its exception-exit interrupt and the PC at that value.
//
// Modelled: entry from thread mode on the main stack: the basic frame (R0-R3, R12, LR, return
// address, xPSR; 8 words) or, when the floating-point context is active (CONTROL.FPCA), the
// extended frame (plus S0-S15, FPSCR and a reserved word; 26 words), stacked at once (no lazy
// stacking), the stack realigned to 8 bytes with xPSR bit 9 recording it; LR = EXC_RETURN
// (0xFFFFFFF9 basic, 0xFFFFFFE9 extended); IPSR = exception number; CONTROL.FPCA cleared, so the
// handler's first floating-point instruction opens a fresh context; PC from the vector table at
// address 0. Return: unstacking of either frame, CONTROL.FPCA restored from EXC_RETURN bit 4.
// Tail-chaining: a request pending and enabled when a handler returns runs next without
// unstacking. All priorities are 0, so a handler is never preempted: a request waits until the
// handler returns. PRIMASK and FAULTMASK each hold off every interrupt.
// Costs (cycles): entry 12, return 10, tail-chain 6; an extended frame adds 17 to the entry
// that stacks it and to the return that unstacks it (S0-S15 and FPSCR, a word a cycle). With all
// priorities equal no request can arrive late enough to take over an entry.
// Not modelled (stop the run): the process stack (CONTROL.SPSEL), nested exceptions and returns
// to handler mode, faults and system exceptions (the engine's own exceptions are reported as
// guest errors instead of entering the fault handler), a vector without the Thumb bit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "board/Types.h"
#include "board/models/Nvic.h"

namespace board {

class Emulator;
class RamGuard;

class ExceptionUnit {
  public:
    static constexpr Cycles kEntryCycles = 12;
    static constexpr Cycles kReturnCycles = 10;
    static constexpr Cycles kFpFrameCycles = 17;
    static constexpr Cycles kTailChainCycles = 6;
    static constexpr unsigned kFirstIrqException = 16;
    static constexpr std::uint32_t kReturnThreadBasic = 0xFFFFFFF9;
    static constexpr std::uint32_t kReturnThreadExtended = 0xFFFFFFE9;
    // CONTROL's bits on this core: nPRIV, SPSEL and FPCA; the others read as zero. The engine
    // sets bit 3 beside FPCA on the first floating-point instruction of a context.
    static constexpr std::uint32_t kControlImplemented = 0x7;
    // CONTROL as the engine must hold it: the core's bits, and the engine's own bit 3 set
    // exactly when FPCA is (without it every FP instruction would open a fresh context and
    // reload FPSCR from its defaults).
    static std::uint32_t engineControl(std::uint32_t control);

    ExceptionUnit(Emulator& emulator, Nvic& nvic, RamGuard& guard, FaultSink& faults);

    void reset();
    // A reset of the core: no handler runs any more; the counts stay.
    void abandon() { active_.reset(); }
    // The interrupt whose handler runs, if any.
    std::optional<unsigned> active() const { return active_; }
    // PRIMASK or FAULTMASK set.
    bool masked() const;
    // The interrupt to take now: pending, enabled, not masked, and no handler running.
    std::optional<unsigned> ready() const;

    // Enters the interrupt's handler before the instruction at returnAddress; returns the cost.
    Cycles enter(unsigned irq, std::uint32_t returnAddress);
    // Called with the EXC_RETURN value the handler branched to; tail-chains into the next ready
    // interrupt or unstacks. Returns the cost.
    Cycles exceptionReturn(std::uint32_t excReturn);

    // Handler runs of one interrupt: its entries plus the tail-chains into it.
    std::uint64_t handlerRuns(unsigned irq) const { return runs_.at(irq); }
    std::uint64_t entries() const { return entries_; }
    std::uint64_t tailChains() const { return tailChains_; }
    std::uint64_t returns() const { return returns_; }

  private:
    // Vectors to the handler with the given stack and CONTROL (FPCA is cleared for it).
    bool startHandler(unsigned irq, std::uint32_t excReturn, std::uint32_t sp,
                      std::uint32_t control);

    Emulator& emulator_;
    Nvic& nvic_;
    RamGuard& guard_;
    FaultSink& faults_;
    std::optional<unsigned> active_;
    std::uint64_t entries_ = 0, tailChains_ = 0, returns_ = 0;
    std::array<std::uint64_t, Nvic::kIrqCount> runs_{};
};

}  // namespace board
