// The core's exception model, done by the board because the engine does not do it in M-profile
// mode: a `bx lr` to an EXC_RETURN value only stops the engine with its exception-exit interrupt
// and the PC at that value, and an SVC only with its interrupt. The unit keeps the state (what is
// pending and active, the masks, SHCSR, VTOR, the fault status), and puts together the choice of
// an exception (ExceptionChoice.h) and the stacking of its frame (ExceptionFrame.h).
//
// The masks are kept here and read from the engine only when told (refreshMasks): after an
// instruction that can write them and after a debugger's write; the unit's own changes (FAULTMASK
// cleared on return) keep them up to date.
//
// Return: FAULTMASK cleared unless the NMI returns. A pending exception that would preempt what
// the return goes back to is tail-chained without unstacking. An EXC_RETURN that is not one of the
// six values, a return to handler mode from the only active exception, a return to thread mode
// with others active (CCR.NONBASETHRDENA clear) or a frame whose IPSR does not fit the mode is an
// INVPC usage fault, taken without unstacking.
//
// Faults (takeFault, and SVC): the handler the choice names, with HFSR.FORCED where it escalates
// to HardFault; a debug event that no debugger takes (a BKPT, an FPB breakpoint) would go to the
// debug monitor, which is never enabled here, so HardFault with HFSR.DEBUGEVT. When HardFault
// cannot preempt either (in HardFault or the NMI, or FAULTMASK set), the core locks up: a guest
// error, and lockedUp() until a reset.
//
// Costs (cycles): entry 12, return 10, tail-chain 6, and the floating-point part of a frame where
// it is stored or unstacked (ExceptionFrame.h). Late arrival: a request that comes due during an
// entry's 12 cycles and would preempt the exception entered takes its place, on the same frame, at
// no extra cost.
// Not modelled (stop the run): the debug monitor, and what ExceptionFrame.h names.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/Types.h"
#include "board/core/ExceptionChoice.h"
#include "board/core/ExceptionFrame.h"
#include "board/core/Fault.h"
#include "board/core/FaultStatus.h"
#include "board/models/Nvic.h"
#include "board/models/SysTick.h"

namespace board {

class Emulator;
class FpContextControl;
class Priorities;
class RamGuard;
class SystemConfig;

class ExceptionUnit final : public ExceptionPender, public ExceptionNumbers {
  public:
    static constexpr Cycles kEntryCycles = 12;
    static constexpr Cycles kReturnCycles = 10;
    static constexpr Cycles kFpFrameCycles = ExceptionFrame::kFpFrameCycles;
    static constexpr Cycles kTailChainCycles = 6;
    // The frame's and the choice's constants, for the registers and the run loop.
    static constexpr std::uint32_t kReturnHandler = ExceptionFrame::kReturnHandler;
    static constexpr std::uint32_t kReturnThreadBasic = ExceptionFrame::kReturnThreadBasic;
    static constexpr std::uint32_t kMemFaultEna = ExceptionChoice::kMemFaultEna;
    static constexpr std::uint32_t kBusFaultEna = ExceptionChoice::kBusFaultEna;
    static constexpr std::uint32_t kUsgFaultEna = ExceptionChoice::kUsgFaultEna;
    static constexpr std::uint32_t kFaultEnables = ExceptionChoice::kFaultEnables;
    static constexpr std::uint32_t kControlImplemented = ExceptionFrame::kControlImplemented;
    static std::uint32_t engineControl(std::uint32_t control) {
        return ExceptionFrame::engineControl(control);
    }

    // The parts the unit reads and drives; all must outlive it. `now` gives the present cycle.
    struct Parts {
        Emulator& emulator;
        Nvic& nvic;
        const Priorities& priorities;
        const SystemConfig& config;
        FpContextControl& fp;
        RamGuard& guard;
        FaultSink& faults;
        std::function<Cycles()> now;
    };

    explicit ExceptionUnit(Parts parts);

    // Power-up: as abandon(), and the counts back to 0.
    void reset();
    // A reset of the core: nothing active or pending, fault status, SHCSR and VTOR at their
    // reset values, the masks read again. The counts stay.
    void abandon();
    // Reads PRIMASK, FAULTMASK and BASEPRI from the engine again (BASEPRI keeps only the
    // implemented priority bits).
    void refreshMasks();

    // --- state ---
    // The exception whose handler runs (IPSR), with the cycle it was entered at, if any.
    std::optional<ActiveException> current() const;
    // Every active exception, outermost first.
    const std::vector<ActiveException>& activeExceptions() const { return stack_; }
    bool handlerMode() const { return !stack_.empty(); }
    // The IRQ whose handler runs, if the running handler is an IRQ's.
    std::optional<unsigned> active() const;
    bool isActive(unsigned exception) const;
    bool isPending(unsigned exception) const { return choice().isPending(exception); }
    // The choice of an exception on the present state (ExceptionChoice.h); valid until the
    // state changes.
    ExceptionChoice choice() const;
    std::optional<unsigned> mostUrgentPending() const { return choice().mostUrgentPending(); }
    // Asked at every look of the run loop, and mostly nothing is pending: that is seen without
    // building a choice.
    std::optional<unsigned> ready() const {
        if (!anyPending()) return std::nullopt;
        return choice().ready();
    }
    bool wouldPreemptWithoutPrimask() const { return choice().wouldPreemptWithoutPrimask(); }

    // --- entry and return ---
    // Enters the exception's handler before the instruction at returnAddress; returns the cost.
    Cycles enter(unsigned exception, std::uint32_t returnAddress);
    // Late arrival, right after enter() with the requests raised while it stacked: a more
    // urgent exception than the one entered takes the vector fetch instead, and the entered one
    // is pending again (tail-chained after it). True when that happened.
    bool lateArrival();
    // Called with the EXC_RETURN value the handler branched to; tail-chains into the next
    // exception that preempts what it returns to, or unstacks. Returns the cost.
    Cycles exceptionReturn(std::uint32_t excReturn);
    // An SVC ran; the instruction after it is at returnAddress. Returns the cost.
    Cycles supervisorCall(std::uint32_t returnAddress);
    // A synchronous fault at fault.pc: records its status and enters its handler (see above).
    FaultTaken takeFault(const Fault& fault);

    // --- floating-point context ---
    // Whether the run must call beforeFloatingPoint: a lazy save is due, or new contexts take
    // an FPSCR other than the engine's 0.
    bool watchesFloatingPoint() const { return frame_.watchesFloatingPoint(); }
    // Where the engine resumes after the last entry, tail-chain or return (no Thumb bit).
    std::uint32_t resumesAt() const { return frame_.resumesAt(); }
    // Before a floating-point instruction runs: the lazy save, and a new context's FPSCR.
    FpPreparation beforeFloatingPoint() { return frame_.beforeFloatingPoint(); }

    // --- pending state, for the registers and the models ---
    void pendException(unsigned exception) override;
    void clearPending(unsigned exception);

    // --- the registers' state (ExceptionRegisters.h) ---
    std::uint32_t vectorTable() const { return vtor_; }
    void setVectorTable(std::uint32_t vtor) { vtor_ = vtor; }
    // SHCSR's enables: MEMFAULTENA, BUSFAULTENA, USGFAULTENA.
    std::uint32_t faultEnables() const { return faultEnables_; }
    void setFaultEnables(std::uint32_t enables) { faultEnables_ = enables & kFaultEnables; }
    // The core locked up (DHCSR.S_LOCKUP): no handler could be entered for a fault. Cleared by
    // a reset.
    bool lockedUp() const { return lockedUp_; }
    FaultStatus& faultStatus() { return status_; }
    const FaultStatus& faultStatus() const { return status_; }

    // --- counts ---
    // Handler runs of one interrupt: its entries plus the tail-chains into it.
    std::uint64_t handlerRuns(unsigned irq) const { return runs_.at(kFirstIrqException + irq); }
    // The same for any exception, by number.
    std::uint64_t exceptionRuns(unsigned exception) const { return runs_.at(exception); }
    std::uint64_t entries() const { return entries_; }
    std::uint64_t tailChains() const { return tailChains_; }
    std::uint64_t returns() const { return returns_; }

  private:
    // Whether any exception is pending and enabled: without one, nothing is ready or late.
    bool anyPending() const {
        return systemPending_ != 0 || (parts_.nvic.pending() & parts_.nvic.enabled()) != 0;
    }
    // Vectors to the handler and makes it active; false after a guest error.
    bool startHandler(unsigned exception, std::uint32_t excReturn,
                      const ExceptionFrame::Pushed* pushed = nullptr);
    // Pending becomes active, on the stack of active exceptions.
    void activate(unsigned exception);
    void deactivate(unsigned exception);
    // An integrity check of a return failed: the INVPC usage fault, taken without unstacking.
    Cycles invalidReturn(std::uint32_t excReturn, const std::string& why);
    void lockup(const std::string& what);

    Parts parts_;
    ExceptionFrame frame_;
    std::vector<ActiveException> stack_;
    std::uint32_t systemPending_ = 0;  // bit n: system exception n
    std::uint32_t vtor_ = 0;
    std::uint32_t faultEnables_ = 0;
    FaultStatus status_;
    ExceptionMasks masks_;
    bool lockedUp_ = false;
    std::uint64_t entries_ = 0, tailChains_ = 0, returns_ = 0;
    std::array<std::uint64_t, kExceptionCount> runs_{};
};

}  // namespace board
