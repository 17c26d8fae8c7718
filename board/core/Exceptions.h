// The core's exception model, done by the board because the engine does not do it in M-profile
// mode: a `bx lr` to an EXC_RETURN value only stops the engine with its exception-exit interrupt
// and the PC at that value, and an SVC only with its interrupt.
//
// Exceptions by number: 2 NMI, 3 HardFault, 4 MemManage, 5 BusFault, 6 UsageFault, 11 SVCall,
// 14 PendSV, 15 SysTick, 16 + n IRQ n. The NVIC keeps the IRQs' pending and active bits; the
// unit keeps those of the system exceptions and the stack of active exceptions, innermost last.
//
// Priorities: NMI -2, HardFault -1, the others from their priority byte (Priorities.h). AIRCR's
// PRIGROUP splits a byte into the group priority (bits 7:PRIGROUP+1), which preempts, and the
// subpriority. The execution priority is the most urgent group priority among the active
// exceptions, BASEPRI (when not 0), 0 with PRIMASK and -1 with FAULTMASK. A pending exception is
// taken when its group priority is more urgent than that; among the pending ones the lowest
// priority byte wins, then the lowest number. The masks are kept here and read from the engine
// only when told (refreshMasks): after an instruction that can write them and after a debugger's
// write; the unit's own changes (FAULTMASK cleared on return) keep them up to date.
//
// Entry: the basic frame (R0-R3, R12, LR, return address, xPSR) or, with an active
// floating-point context (CONTROL.FPCA), the extended one (plus S0-S15, FPSCR and a reserved
// word), on the process stack from thread mode with CONTROL.SPSEL set, else on
// the main stack; realigned to 8 bytes with xPSR bit 9 recording it. LR = EXC_RETURN (0xFFFFFFF1
// to handler mode, 0xFFFFFFF9 to thread mode on the main stack, 0xFFFFFFFD on the process stack;
// bit 4 clear for the extended frame); CONTROL.SPSEL and FPCA cleared; PC from the vector table
// at VTOR. With FPCCR.LSPEN (set at reset) the extended frame's floating-point part is only
// reserved: FPCCR.LSPACT set and FPCAR at its S0 slot; the first floating-point instruction
// after it (beforeFloatingPoint) stores S0-S15 and FPSCR there, and a return that finds LSPACT
// still set leaves the registers as they are. A floating-point instruction that opens a new
// context takes FPSCR from FPDSCR. Return: the frame unstacked from the stack EXC_RETURN names;
// CONTROL.SPSEL and FPCA from EXC_RETURN; FAULTMASK cleared unless the NMI returns. A pending
// exception that would preempt what the return goes back to is tail-chained without unstacking. An
// EXC_RETURN that is not one of the six values, a return to handler mode from the only active
// exception, a return to thread mode with others active (CCR.NONBASETHRDENA clear) or a frame whose
// IPSR does not fit the mode is an INVPC usage fault, taken without unstacking.
//
// Faults (takeFault, and SVC): the configurable fault's own handler when SHCSR enables it and its
// group priority preempts, otherwise HardFault with HFSR.FORCED; a debug event that no debugger
// takes (a BKPT, an FPB breakpoint) would go to the debug monitor, which is never enabled here,
// so HardFault with HFSR.DEBUGEVT. When HardFault cannot preempt either (in HardFault or the
// NMI, or FAULTMASK set), the core locks up: a guest error, and lockedUp() until a reset.
//
// Costs (cycles): entry 12, return 10, tail-chain 6; the floating-point part of an extended frame
// adds 17 where it is actually stored (at entry, or at the lazy save) and to the return that
// unstacks it (S0-S15 and FPSCR, a word a cycle). Late arrival: a request that comes due during
// an entry's 12 cycles and would preempt the exception entered takes its place, on the same
// frame, at no extra cost.
// Not modelled (stop the run): a vector without the Thumb bit, a frame outside the stack and
// the variables, the debug monitor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/Types.h"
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

// An exception that is active, and the cycle its handler was entered at.
struct ActiveException {
    unsigned exception = 0;
    Cycles since = 0;
};

// What the unit did before a floating-point instruction.
struct FpPreparation {
    Cycles cost = 0;       // a lazy save's
    bool restart = false;  // the engine must fetch the instruction again: it opened the context
};

class ExceptionUnit final : public ExceptionPender {
  public:
    static constexpr Cycles kEntryCycles = 12;
    static constexpr Cycles kReturnCycles = 10;
    static constexpr Cycles kFpFrameCycles = 17;
    static constexpr Cycles kTailChainCycles = 6;
    // Exception numbers.
    static constexpr unsigned kNmi = 2, kHardFault = 3, kMemManage = 4, kBusFault = 5;
    static constexpr unsigned kUsageFault = 6, kSvCall = 11, kDebugMonitor = 12;
    static constexpr unsigned kPendSv = 14, kSysTick = 15;
    static constexpr unsigned kFirstIrqException = 16;
    static constexpr unsigned kExceptionCount = kFirstIrqException + Nvic::kIrqCount;
    // The priority of thread mode with no mask set: less urgent than any exception.
    static constexpr int kThreadPriority = 256;
    // EXC_RETURN values; bit 4 clear: the frame is the extended one.
    static constexpr std::uint32_t kReturnHandler = 0xFFFFFFF1;
    static constexpr std::uint32_t kReturnThreadBasic = 0xFFFFFFF9;
    static constexpr std::uint32_t kReturnThreadProcess = 0xFFFFFFFD;
    static constexpr std::uint32_t kReturnHandlerExtended = 0xFFFFFFE1;
    static constexpr std::uint32_t kReturnThreadExtended = 0xFFFFFFE9;
    static constexpr std::uint32_t kReturnThreadProcessExtended = 0xFFFFFFED;
    // SHCSR: active bits (by exception), pended bits, enables.
    static constexpr std::uint32_t kMemFaultEna = 1u << 16, kBusFaultEna = 1u << 17;
    static constexpr std::uint32_t kUsgFaultEna = 1u << 18;
    static constexpr std::uint32_t kFaultEnables = kMemFaultEna | kBusFaultEna | kUsgFaultEna;
    // CONTROL's bits on this core: nPRIV, SPSEL and FPCA; the others read as zero. The engine
    // sets bit 3 beside FPCA on the first floating-point instruction of a context.
    static constexpr std::uint32_t kControlImplemented = 0x7;
    // CONTROL as the engine must hold it: the core's bits, and the engine's own bit 3 set
    // exactly when FPCA is (without it every FP instruction would open a fresh context and
    // reload FPSCR from its defaults).
    static std::uint32_t engineControl(std::uint32_t control);
    // "HardFault", "SVCall", "IRQ 38", for messages and summaries.
    static std::string exceptionName(unsigned exception);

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
    bool isPending(unsigned exception) const;
    // The exception's priority: -2 NMI, -1 HardFault, else its priority byte.
    int priorityOf(unsigned exception) const;
    // The group part of a priority under the present PRIGROUP.
    int groupPriority(int priority) const;
    int executionPriority() const;
    // The most urgent exception that is pending and enabled, whatever the masks.
    std::optional<unsigned> mostUrgentPending() const;
    // The exception to take now: the most urgent pending one, if it preempts.
    std::optional<unsigned> ready() const;
    // Whether the most urgent pending exception would preempt if PRIMASK were clear: what ends
    // a WFI, which PRIMASK does not hold.
    bool wouldPreemptWithoutPrimask() const;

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
    bool watchesFloatingPoint() const;
    // Before a floating-point instruction runs: the lazy save, and a new context's FPSCR.
    FpPreparation beforeFloatingPoint();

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
    struct Pushed {
        std::uint32_t excReturn;
        bool fpStored;  // the floating-point part was stored now, not reserved
        // The registers the handler needs besides those startHandler sets, in this order:
        // CONTROL, then the stack pointer the frame went on.
        std::array<int, 2> stackRegisters;
        std::array<std::uint32_t, 2> stackValues;
    };
    // FPCCR's state bits for a lazy entry from the present state.
    std::uint32_t lazyState(bool fromHandler, std::uint32_t control) const;
    // Stacks the frame for an exception taken before returnAddress; nullopt after a guest error.
    std::optional<Pushed> pushFrame(std::uint32_t returnAddress);
    // Vectors to the handler with the given EXC_RETURN; the stacks are already as it needs them.
    // With a frame just stacked, its registers are written in the same batch.
    bool startHandler(unsigned exception, std::uint32_t excReturn, const Pushed* pushed = nullptr);
    // Pending becomes active, on the stack of active exceptions.
    void activate(unsigned exception);
    void deactivate(unsigned exception);
    // The handler a synchronous exception (SVC or a fault) enters, escalated to HardFault where
    // it cannot: nullopt when even HardFault cannot preempt (lockup).
    std::optional<unsigned> synchronousTarget(unsigned exception, bool enabled) const;
    // An integrity check of a return failed: the INVPC usage fault, taken without unstacking.
    Cycles invalidReturn(std::uint32_t excReturn, const std::string& why);
    void lockup(const std::string& what);
    // Reads memory the program named (a vector table, a frame); false, with a guest error that
    // names `what`, where nothing is mapped. `what` is built only then.
    bool readMemory(std::uint32_t address, void* bytes, std::size_t size,
                    const std::function<std::string()>& what);
    bool enabled(unsigned exception) const;

    Parts parts_;
    std::vector<ActiveException> stack_;
    std::uint32_t systemPending_ = 0;  // bit n: system exception n
    std::uint32_t vtor_ = 0;
    std::uint32_t faultEnables_ = 0;
    FaultStatus status_;
    bool primask_ = false, faultmask_ = false;
    bool lockedUp_ = false;
    std::uint8_t basepri_ = 0;
    std::uint64_t entries_ = 0, tailChains_ = 0, returns_ = 0;
    std::array<std::uint64_t, kExceptionCount> runs_{};
};

}  // namespace board
