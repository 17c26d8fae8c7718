// The run loop: simulated time, what is due when, and why a run stops.
//
// Time is the Cortex-M4's cycles per instruction (core/CycleModel.h), plus the exception costs
// the exception unit returns. A code hook sees every instruction; it takes the slow path only when
// something may be due (an event, a stop, a breakpoint, a step, a halt request, an idle loop, an IT
// block or a floating-point check). While the core spins in a branch-to-self the runner jumps to
// the next scheduled event instead of running the loop, so a run costs in proportion to its events,
// not to its simulated time. A run ends at the first instruction boundary at or after its end (an
// exception entry may overshoot by its cost). Interrupts and stops wait for the end of an IT
// block, whose state the engine keeps to itself. Not thread-safe, except requestHalt().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/Types.h"
#include "board/bus/Bus.h"
#include "board/core/CycleModel.h"
#include "board/core/Fault.h"
#include "board/engine/Emulator.h"
#include "board/run/Breakpoints.h"
#include "board/run/CodeMap.h"
#include "board/run/FaultDetection.h"
#include "board/run/StopLatch.h"

namespace board {

class EngineReports;
class ExceptionUnit;
class Nvic;
class SemihostingTrap;
class Scheduler;
class SystemConfig;
class SystemControl;
class StopLatch;
class ThumbDecoder;

// A fault the core detected, and what the exception unit did with it: the handler it entered,
// or nothing when the fault stopped the run as a guest error instead.
struct FaultRecord {
    Fault fault;
    std::optional<FaultTaken> taken;
    Cycles cycle = 0;  // when the core took it: the handler runs from the cycle after its cost
};

// Told when what a signal trace shows may have changed: after due events ran, at an exception
// entry or return (the time before its cost), after a peripheral access of the program.
class RunObserver {
  public:
    virtual void runStateChanged(Cycles at) = 0;

  protected:
    ~RunObserver() = default;
};

class Runner final : public BusListener {
  public:
    // The parts of the board a run drives and asks; all must outlive the runner.
    struct Parts {
        Emulator& emulator;
        InstructionContext& context;
        const CodeMap& code;
        const ThumbDecoder& decoder;
        Range ram;  // where code may run besides flash
        Scheduler& scheduler;
        ExceptionUnit& exceptions;
        Nvic& nvic;
        const SystemControl& systemControl;
        const SystemConfig& systemConfig;  // CCR's traps, SCR's sleep settings
        StopLatch& latch;  // why the run stops: written by the board's parts, read here
        EngineReports* reports = nullptr;  // serves write watchpoints in RAM, when given
    };

    explicit Runner(Parts parts);

    // Time 0, no error, no stop, no watch hit, counters at 0. Breakpoints and watchpoints stay.
    void reset();

    // Runs until `end`; with stopAtIdle until the core reaches a branch-to-self in thread mode;
    // with a condition until it holds (checked whenever events are serviced: at every scheduled
    // event, exception entry and return and peripheral access, not after every instruction).
    StopReason run(Cycles end, bool stopAtIdle, const std::function<bool()>* condition);
    // Executes one instruction, with the exception return it causes, or takes one exception
    // entry when a request is due before the instruction. Ends with TimeReached, nothing run,
    // when the instruction would wait longer than kStepLimit for an event (an idle loop).
    StopReason step();
    static constexpr Cycles kStepLimit = Cycles{1} << 32;
    // Safe from another thread: the running call returns Halted at the next instruction.
    void requestHalt() { haltRequested_.store(true, std::memory_order_relaxed); }
    // Something outside the run changed what is due (a stimulus, a host write): look again
    // before the next instruction.
    void wake();

    Cycles cycles() const { return cycles_; }
    // Wait states of every refill from flash; 0 at construction.
    void setFlashWaitStates(unsigned waitStates) { cycleModel_.setFlashWaitStates(waitStates); }
    // The device resets itself (a model asks): the run goes on from the reset vector before the
    // next instruction, through `onReset`, which resets the core and the models.
    void requestReset(ResetCause cause, Cycles at);
    void setResetHandler(std::function<void(ResetCause, Cycles)> onReset) {
        onReset_ = std::move(onReset);
    }
    // None by default: then a trace costs one test of a pointer where events are serviced.
    void setObserver(RunObserver* observer) { observer_ = observer; }
    // A debugger moved the PC, or the core was reset: the next instruction owes nothing to the
    // last.
    void pcMoved() {
        cycleModel_.interrupt();
        updateFpWatch();
    }
    // Halting debug: asked at a breakpoint debug event before the instruction at pc, a BKPT
    // instruction or one of the breakpoints given with addBreakpoint. Halt: the run stops there
    // with Breakpoint, the instruction not executed. Fault: nothing takes the event, and the core
    // escalates it to hard fault; the run goes on in the handler. Without a handler a breakpoint
    // halts and a BKPT faults.
    enum class BreakpointResponse : std::uint8_t { Halt, Fault };
    using BreakpointHandler =
        std::function<BreakpointResponse(std::uint32_t pc, BreakpointSource source)>;
    void setBreakpointHandler(BreakpointHandler handler) { onBreakpoint_ = std::move(handler); }
    // Asked first at every BKPT instruction: a semihosting call it serves is no breakpoint, and
    // a program's exit stops the run with Exited after the BKPT.
    void setSemihosting(SemihostingTrap* trap) { semihosting_ = trap; }
    // While held (a debugger's DHCSR.C_MASKINTS), no interrupt is taken; pending ones wait.
    void holdInterrupts(bool hold) {
        interruptsHeld_ = hold;
        deadline_ = 0;
    }
    // The core was reset: it is awake, with its event register clear.
    void coreReset() {
        eventRegister_ = asleepOnExit_ = false;
        pcMoved();
    }
    std::uint64_t instructions() const { return instructions_; }
    std::uint64_t idleJumps() const { return idleJumps_; }
    // Jumps of time while the core slept in WFI, WFE or on exit.
    std::uint64_t sleeps() const { return sleeps_; }
    std::uint32_t pc() const;

    // A fault raised at the present instruction (StopLatch::raiseFault) stops the engine, and the
    // run goes on in the handler the exception unit enters (or stops there with
    // StopReason::Fault, when asked).
    void setStopAtFault(bool stop) { stopAtFault_ = stop; }
    // The last fault since the last reset.
    const std::optional<FaultRecord>& lastFault() const { return lastFault_; }
    // Every fault since the last reset, in order (the device's own resets keep them).
    const std::vector<FaultRecord>& faults() const { return faults_; }

    // A runner whose latch holds a guest error does not run again until both are reset.
    // A synchronous fault at fault.pc: the exception unit enters its handler (or locks up, a
    // guest error), and the run charges the entry and looks again before the next instruction.
    FaultTaken takeFault(const Fault& fault);
    // Told of every fault whose handler was entered, after the entry (halting debug's vector
    // catch).
    void setFaultListener(std::function<void(const Fault&, const FaultTaken&)> listener) {
        onFaultTaken_ = std::move(listener);
    }

    // A breakpoint stops a run before the instruction at its address, also when the run starts
    // there (as on the device): to go on, remove it, step, and insert it again. Each is kept as
    // given: 0x2ea and 0x2eb (the Thumb bit) are two breakpoints on the same instruction, and
    // removing one leaves the other.
    void addBreakpoint(std::uint32_t address) {
        breakpoints_.add(address);
        updateSlowPath();
    }
    void removeBreakpoint(std::uint32_t address) {
        breakpoints_.remove(address);
        updateSlowPath();
    }
    // Whether a breakpoint lies on the instruction at `pc` (bit 0 of an address is ignored).
    bool breakpointAt(std::uint32_t pc) const { return breakpoints_.at(pc); }
    // Stops the run after an instruction that accesses [address, address + size).
    int addWatchpoint(std::uint32_t address, std::uint32_t size, WatchKind kind) {
        return breakpoints_.addWatchpoint(address, size, kind);
    }
    void removeWatchpoint(int id) { breakpoints_.removeWatchpoint(id); }
    const std::optional<WatchHit>& lastWatchHit() const { return breakpoints_.lastWatchHit(); }

    // Bus: a write may have moved a timer's next event or enabled the FPU; a write or a
    // clear-on-read may have raised or dropped a request.
    void afterGuestAccess(const Access& access) override;

  private:
    // Engine hooks.
    void onCode(std::uint32_t pc);
    // The code hook's paths besides flash's fast one: code outside flash, whose timing is
    // decoded where it runs; the slow path's look before the instruction, then its charge; the
    // charge of an instruction that runs now. Not inlined: the fast path then saves no
    // registers.
    [[gnu::noinline]] void onCodeOutsideFlash(std::uint32_t pc);
    [[gnu::noinline]] void lookThenCharge(std::uint32_t pc, const InstructionTiming& timing,
                                          unsigned flags);
    void charge(std::uint32_t pc, const InstructionTiming& timing);
    // Whether the instruction takes the slow path: something is due, asked for or stopping, or
    // `marked` (the code map or a breakpoint flags it in flash; outside flash, every instruction
    // needs a look).
    bool lookDue(bool marked) const {
        return cycles_ >= deadline_ || slowPath_ || marked || parts_.latch.stopping() ||
               haltRequested_.load(std::memory_order_relaxed);
    }
    void onInterrupt(std::uint32_t number);

    // The slow path of the code hook; false when the instruction must not be charged (the run
    // stops before it, or an exception entry replaced it). `timing`: the instruction's, as the
    // code hook found it.
    bool beforeInstruction(std::uint32_t address, const InstructionTiming& timing);
    // Processes due events, stops the run or takes an interrupt; false as above.
    bool service(std::uint32_t address);
    void exceptionExit();
    // `mapped`: the code at the PC is in the code map.
    Cycles nextDeadline(bool mapped) const;
    // When to look again after a guest's access that changed a model or the NVIC (0: at once).
    Cycles deadlineAfterAccess() const;
    // When to look again after an exception return or tail-chain (0: at once).
    Cycles deadlineAfterReturn();
    void supervisorCall();
    // Instructions executed plus exception entries and returns: what a step waits for.
    std::uint64_t progress() const;
    // What the code map knows of a flash address that the run loop must look at.
    std::uint8_t runFlagsAt(std::uint32_t address) const;
    bool isFloatingPoint(std::uint32_t address) const;
    // CCR.DIV_0_TRP and UNALIGN_TRP: false, with the fault raised, when the instruction at
    // address traps.
    bool passesTraps(std::uint32_t address, const InstructionTiming& timing);
    // A multi-word access whose base register is off a word boundary; checked on every one.
    bool misalignedMultiWord(std::uint32_t address, const InstructionTiming& timing);
    // Halting debug's answer to a breakpoint debug event at pc.
    BreakpointResponse breakpointResponse(std::uint32_t pc, BreakpointSource source) const;
    // True when the BKPT at `at` was a semihosting call (served, or refused as a guest error).
    bool semihostingCall(std::uint32_t at);
    // Takes the fault raised during the last engine run.
    void enterFault();
    // The engine keeps a CONTROL bit beside FPCA that this core does not have, and MRS shows
    // it: after an MRS of CONTROL the register it wrote keeps only the core's bits.
    void tidyControlRead();
    // An MRS of CONTROL or an instruction of the exclusive monitor is about to run: note what
    // must follow it. False when the board performed it instead (a store-exclusive that fails:
    // the engine keeps its monitor open across exception entries and returns, the core does not).
    bool beforeSpecial(std::uint32_t address);
    // --- sleep (RunnerSleep.cpp); the engine's quirks (RunnerEngineQuirks.cpp) and the lazy
    // floating-point preparation (RunnerFloatingPoint.cpp) have a file each, and so have the
    // breakpoints (Breakpoints.h) and the traps (Traps.h) ---
    // A WFI or WFE in flash is about to run: the board performs it. It completes at once when
    // something wakes the core already; else time jumps from event to event until something
    // does. False when the engine must not run it: it completed (the PC is past it) or the run
    // stopped while the core slept (the PC stays at it, and the next run sleeps on).
    bool wait(std::uint32_t address);
    // A return to thread mode with SCR.SLEEPONEXIT set leaves the core asleep before the
    // instruction it returned to, until an interrupt wakes it. False as for service().
    bool sleepOnExit(std::uint32_t address);
    enum class WakeOn : std::uint8_t { Interrupt, Event };
    // Sleeps until `wake` says so; false when the run stops first.
    bool sleepUntil(WakeOn wake);
    bool wakes(WakeOn wake) const;
    // Processes the due events and stops the run where service() would, without taking an
    // exception; false when the run stops or the device resets.
    bool processEvents();
    // Exception entry and return set the event register; so does SEV.
    // (An entry also ends a sleep on exit: the core is in a handler again.)
    void exceptionTaken() {
        eventRegister_ = true;
        asleepOnExit_ = false;
    }
    // An exception entry, return or tail-chain began at `at` (before its cost): a trace hears of
    // it, the pipeline refills, the local monitor closes and the event register is set, as each
    // of them does on the core.
    void exceptionBoundary(Cycles at) {
        notify(at);
        cycleModel_.interrupt();
        monitorOpen_ = false;
        exceptionTaken();
    }

    // The instruction at `address`, decoded from what the engine's memory holds now.
    std::optional<Instruction> decodeAt(std::uint32_t address) const;
    // Core register 0-15 as the engine has it.
    std::uint32_t coreRegister(unsigned reg) const;
    // The timing of the instruction at address: from the code map in flash, decoded where it
    // runs elsewhere (code in RAM may have changed since it last ran).
    const InstructionTiming& timingAt(std::uint32_t address);
    const InstructionTiming& timingInRam(std::uint32_t address);
    void stop(StopReason reason);
    // Takes a halt request, if any: the exchange only when one is there (a plain load is much
    // cheaper than a locked exchange, and the run loop asks at every look).
    bool haltRequested() {
        return haltRequested_.load(std::memory_order_relaxed) &&
               haltRequested_.exchange(false, std::memory_order_relaxed);
    }
    const std::optional<StopReason>& stopReason() const { return parts_.latch.stopReason(); }
    void raiseFault(Fault fault);
    void updateSlowPath();
    // Whether floating-point instructions go through the slow path: the exception unit has a
    // lazy save or a new context's FPSCR to do before one.
    void updateFpWatch();
    // That work before the floating-point instruction at address; false when the engine must
    // fetch it again (nothing charged).
    bool prepareFloatingPoint(std::uint32_t address);
    void notify(Cycles at) {
        if (observer_ != nullptr) observer_->runStateChanged(at);
    }

    Parts parts_;
    CycleModel cycleModel_;
    // The code map's flash, with its per-halfword tables (in place for the map's life): the code
    // hook's fast path reads them without going through the map.
    Range flash_;
    const InstructionTiming* flashTimings_;
    const std::uint8_t* flashFlags_;
    std::function<void(ResetCause, Cycles)> onReset_;
    BreakpointHandler onBreakpoint_;
    SemihostingTrap* semihosting_ = nullptr;
    std::function<void(const Fault&, const FaultTaken&)> onFaultTaken_;
    bool interruptsHeld_ = false;
    std::optional<ResetEvent> pendingReset_;
    RunObserver* observer_ = nullptr;
    InstructionTiming ramTiming_;
    // The code map's flags the run loop looks at.
    static constexpr std::uint8_t kRunFlags =
        CodeMap::kIdleLoop | CodeMap::kInsideIt | CodeMap::kReadsControl | CodeMap::kExclusive |
        CodeMap::kWritesMasks | CodeMap::kWaits | CodeMap::kSendsEvent;
    // The hot path of the code hook reads these.
    std::uint8_t runMask_ = kRunFlags;
    bool fpWatch_ = false;
    // Every instruction outside flash takes the slow path (see updateFpWatch()).
    bool unmappedSlow_ = true;
    Cycles cycles_ = 0;
    Cycles deadline_ = 0;
    bool slowPath_ = false;
    std::atomic<bool> haltRequested_{false};
    // The register an MRS of CONTROL has just written, to tidy before the next instruction.
    std::optional<unsigned> controlReadInto_;
    // An instruction that writes PRIMASK, BASEPRI or FAULTMASK ran: the exception unit reads
    // them again before the next instruction.
    bool masksStale_ = false;
    // The core's local exclusive monitor: opened by a load-exclusive; closed by CLREX, a
    // store-exclusive, an exception entry or return, and a reset.
    bool monitorOpen_ = false;
    // WFE's event register: set by SEV and by exception entry and return, cleared by the WFE
    // that it lets through.
    bool eventRegister_ = false;
    // A return has put the core to sleep on exit: the next instruction waits for an interrupt.
    bool asleepOnExit_ = false;
    // With SCR.SEVONPEND, while asleep in WFE: the exceptions pending when it fell asleep (a new
    // one is an event).
    std::uint64_t pendingAtSleep_ = 0;

    Cycles runEnd_ = 0;
    bool stopAtIdle_ = false;
    const std::function<bool()>* condition_ = nullptr;
    bool stepping_ = false;
    std::uint64_t stepStart_ = 0;
    Breakpoints breakpoints_;
    bool stopAtFault_ = false;
    std::optional<FaultRecord> lastFault_;
    std::vector<FaultRecord> faults_;
    std::uint64_t instructions_ = 0, idleJumps_ = 0, sleeps_ = 0;
};

}  // namespace board
