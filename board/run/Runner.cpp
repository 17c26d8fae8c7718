#include "board/run/Runner.h"

#include <algorithm>
#include <utility>

#include "board/core/Exceptions.h"
#include "board/decode/ThumbDecoder.h"
#include "board/engine/EngineException.h"
#include "board/models/Nvic.h"
#include "board/models/SystemConfig.h"
#include "board/models/SystemControl.h"
#include "board/run/CodeMap.h"
#include "board/run/EngineReports.h"
#include "board/run/FaultDetection.h"
#include "board/run/SemihostingTrap.h"
#include "board/run/StopLatch.h"
#include "board/run/Traps.h"
#include "board/time/Timebase.h"

namespace board {
namespace {
// The system control space: CCR's traps, CPACR and the floating-point context registers, all
// that updateSlowPath() reads besides the runner's own state, live here.
constexpr Range kSystemControlSpace{0xE000E000, 0xE000F000};
}  // namespace

Runner::Runner(Parts parts)
    : parts_(parts),
      cycleModel_(parts.code.flash(), parts.code.timings()),
      flash_(parts.code.flash()),
      flashTimings_(parts.code.timings().data()),
      flashFlags_(parts.code.flags().data()),
      breakpoints_(parts.emulator, parts.context, parts.latch, parts.code.flash(), parts.ram,
                   parts.reports) {
    parts_.emulator.hookCode<&Runner::onCode>(*this);
    parts_.emulator.hookInterrupt<&Runner::onInterrupt>(*this);
}

void Runner::reset() {
    cycles_ = 0;
    instructions_ = idleJumps_ = sleeps_ = 0;
    eventRegister_ = asleepOnExit_ = false;
    cycleModel_.interrupt();
    pendingReset_.reset();
    controlReadInto_.reset();
    masksStale_ = false;
    monitorOpen_ = false;
    lastFault_.reset();
    faults_.clear();
    breakpoints_.forgetWatchHit();
}

std::uint32_t Runner::pc() const {
    return parts_.emulator.reg(UC_ARM_REG_PC);
}

std::uint64_t Runner::progress() const {
    const ExceptionUnit& exceptions = parts_.exceptions;
    return instructions_ + exceptions.entries() + exceptions.tailChains() + exceptions.returns();
}

StopReason Runner::step() {
    stepping_ = true;
    stepStart_ = progress();
    // Bounded like any run: a step at an idle loop goes to the next event, which may never come.
    const StopReason reason = run(cycles_ + kStepLimit, false, nullptr);
    stepping_ = false;
    updateSlowPath();
    return reason;
}

StopReason Runner::run(Cycles end, bool stopAtIdle, const std::function<bool()>* condition) {
    StopLatch& latch = parts_.latch;
    if (latch.error()) return StopReason::Error;
    runEnd_ = end;
    stopAtIdle_ = stopAtIdle;
    condition_ = condition;
    latch.startRun();
    breakpoints_.forgetWatchHit();
    parts_.scheduler.changed();  // the board's users may have changed anything between runs
    deadline_ = 0;               // service before the first instruction
    updateSlowPath();
    std::optional<std::string> failure;
    for (;;) {
        failure = parts_.emulator.start(pc());
        if (!latch.faultPending() || latch.error()) break;
        // The engine's own report of the fault, if it made one, is the fault taken now.
        failure.reset();
        enterFault();
        if (latch.stopping()) break;
    }
    condition_ = nullptr;
    if (failure && !latch.error()) {
        latch.recordError(*failure + " at PC " + hex(pc()) + ", cycle " + std::to_string(cycles_),
                          pc());
    }
    if (latch.error()) return StopReason::Error;
    if (!latch.stopping()) {
        latch.recordError(
            "the core stopped on its own (a wait-for-interrupt outside flash, which the board "
            "does not model)",
            pc());
        return StopReason::Error;
    }
    return *latch.stopReason();
}

void Runner::onCode(std::uint32_t pc) {
    parts_.context.pc = pc;
    // In flash one look at the code map gives the instruction's timing and what the run loop
    // must heed (its flags and the breakpoints' marks); elsewhere the slow path decodes.
    const std::uint32_t offset = pc - flash_.begin;
    if (offset >= flash_.end - flash_.begin) {
        onCodeOutsideFlash(pc);
        return;
    }
    const std::size_t halfword = offset >> 1;
    const InstructionTiming& timing = flashTimings_[halfword];
    const unsigned flags = static_cast<unsigned>(flashFlags_[halfword] & runMask_) |
                           unsigned{breakpoints_.flashMarkOf(halfword)} << 8;
    cycles_ += cycleModel_.settle(pc, timing);
    if (lookDue(flags != 0)) {
        lookThenCharge(pc, timing, flags);
        return;
    }
    charge(pc, timing);
}

void Runner::onCodeOutsideFlash(std::uint32_t pc) {
    const InstructionTiming& timing = timingInRam(pc);
    cycles_ += cycleModel_.settle(pc, timing);
    if (lookDue(unmappedSlow_)) {
        lookThenCharge(pc, timing, 0);
        return;
    }
    charge(pc, timing);
}

void Runner::lookThenCharge(std::uint32_t pc, const InstructionTiming& timing, unsigned flags) {
    if (!beforeInstruction(pc, timing)) {
        // An exception entry has moved the PC; anything else stops before this instruction.
        if (stopReason()) parts_.emulator.stop();
        return;
    }
    if ((flags & (CodeMap::kReadsControl | CodeMap::kExclusive)) != 0 && !beforeSpecial(pc)) {
        return;
    }
    if ((flags & CodeMap::kSendsEvent) != 0) eventRegister_ = true;
    if ((flags & CodeMap::kWritesMasks) != 0) {
        // The masks the exception unit keeps are read again before the next instruction.
        masksStale_ = true;
        deadline_ = 0;
    }
    charge(pc, timing);
}

void Runner::charge(std::uint32_t pc, const InstructionTiming& timing) {
    if (timing.has(InstructionTiming::kWordAligned) && misalignedMultiWord(pc, timing)) return;
    parts_.context.cycle = cycles_;
    cycles_ += cycleModel_.charge(pc, timing, parts_.emulator);
    ++instructions_;
}

std::optional<Instruction> Runner::decodeAt(std::uint32_t address) const {
    // Up to one Thumb-2 instruction, but not past the end of the memory that holds it.
    std::uint8_t bytes[4] = {};
    const Range& ram = parts_.ram;
    const Range& flash = parts_.code.flash();
    const std::uint32_t end = ram.contains(address)     ? ram.end
                              : flash.contains(address) ? flash.end
                                                        : address + sizeof bytes;
    const std::uint32_t size = std::min<std::uint32_t>(sizeof bytes, end - address);
    parts_.emulator.read(address, bytes, size);
    return parts_.decoder.decode({bytes, size}, address);
}

std::uint32_t Runner::coreRegister(unsigned reg) const {
    return parts_.emulator.reg(UC_ARM_REG_R0 + static_cast<int>(reg));
}

bool Runner::misalignedMultiWord(std::uint32_t address, const InstructionTiming& timing) {
    if ((coreRegister(timing.base()) & 3u) == 0) return false;  // the usual case, checked first
    const std::optional<Fault> fault = board::misalignedMultiWord(
        timing, [&] { return decodeAt(address); },
        [this](unsigned reg) { return coreRegister(reg); });
    if (!fault) return false;
    raiseFault(*fault);
    return true;
}

bool Runner::passesTraps(std::uint32_t address, const InstructionTiming& timing) {
    const SystemConfig& config = parts_.systemConfig;
    const std::optional<Fault> fault = ccrTrap(
        address, timing, {config.divideByZeroTraps(), config.unalignedTraps()},
        [&] { return decodeAt(address); }, [this](unsigned reg) { return coreRegister(reg); });
    if (!fault) return true;
    raiseFault(*fault);
    return false;
}

const InstructionTiming& Runner::timingAt(std::uint32_t address) {
    return parts_.code.covers(address) ? parts_.code.timingAt(address) : timingInRam(address);
}

const InstructionTiming& Runner::timingInRam(std::uint32_t address) {
    parts_.context.ranOutsideFlash = true;
    const std::optional<Instruction> instruction = decodeAt(address);
    ramTiming_ = instruction ? timingOf(*instruction) : InstructionTiming{1, 0, 0, 0};
    return ramTiming_;
}

std::uint8_t Runner::runFlagsAt(std::uint32_t address) const {
    return parts_.code.flagsAt(address) & runMask_;
}

bool Runner::beforeInstruction(std::uint32_t address, const InstructionTiming& timing) {
    if (controlReadInto_) tidyControlRead();
    if (masksStale_) {
        masksStale_ = false;
        parts_.exceptions.refreshMasks();
    }
    const std::uint8_t flags = runFlagsAt(address);
    if (!parts_.systemControl.fpuEnabled() && isFloatingPoint(address)) {
        raiseFault(noCoprocessor(address, true));
        return false;
    }
    if ((parts_.systemConfig.divideByZeroTraps() || parts_.systemConfig.unalignedTraps()) &&
        !passesTraps(address, timing)) {
        return false;
    }
    if (fpWatch_ && isFloatingPoint(address) && !prepareFloatingPoint(address)) return false;
    // Inside an IT block the engine keeps the IT state to itself: an exception entry or a stop
    // there would resume the rest of the block unconditionally. Everything waits for its end.
    if ((flags & CodeMap::kInsideIt) != 0 && stopReason() != StopReason::Error) return true;
    if (stopReason()) return false;
    if (haltRequested()) {
        stop(StopReason::Halted);
        return false;
    }
    if (stepping_ && progress() != stepStart_) {
        stop(StopReason::Step);
        return false;
    }
    // As on the device, a breakpoint stops the core even at the first instruction of a run; a
    // debugger steps over one by taking it out for a step.
    if (breakpointAt(address)) {
        if (breakpointResponse(address, BreakpointSource::Comparator) ==
            BreakpointResponse::Fault) {
            raiseFault(untakenBreakpoint(address, BreakpointSource::Comparator));
        } else {
            stop(StopReason::Breakpoint);
        }
        return false;
    }
    if (cycles_ >= deadline_ && !service(address)) return false;
    if (asleepOnExit_ && !sleepOnExit(address)) return false;
    if ((flags & CodeMap::kWaits) != 0) return wait(address);
    if ((flags & CodeMap::kIdleLoop) == 0) return true;
    if (stopAtIdle_ && !parts_.exceptions.handlerMode()) {
        stop(StopReason::Idle);
        return false;
    }
    // Spinning in place until the next event: jump there instead of running the loop. The loop
    // cannot change a mask, so a request held off by one waits for that event too.
    const Cycles next = std::min(parts_.scheduler.nextEvent(), runEnd_);
    if (next == kNever) {
        stop(StopReason::Idle);  // and nothing will ever happen again
        return false;
    }
    if (cycles_ < next) {
        cycles_ = next;
        ++idleJumps_;
        return service(address);
    }
    return true;
}

bool Runner::service(std::uint32_t address) {
    if (!processEvents()) return false;
    // Code outside flash is not in the code map, which flags the instructions that write the
    // masks: read them at every look there.
    const bool mapped = parts_.code.covers(address);
    if (!mapped) parts_.exceptions.refreshMasks();
    if (const std::optional<unsigned> exception =
            interruptsHeld_ ? std::nullopt : parts_.exceptions.ready()) {
        const Cycles entry = cycles_;
        cycles_ += parts_.exceptions.enter(*exception, address);
        if (!stopReason()) {
            // Requests raised while the frame was stacked: a more urgent one takes the vector
            // fetch (late arrival).
            parts_.scheduler.runUntil(cycles_);
            parts_.exceptions.lateArrival();
        }
        exceptionBoundary(entry);
        updateFpWatch();
        if (!stopReason()) deadline_ = nextDeadline(mapped);
        return false;
    }
    deadline_ = nextDeadline(mapped);
    return true;
}

bool Runner::processEvents() {
    parts_.scheduler.runUntil(cycles_);
    notify(cycles_);
    if (pendingReset_) {
        const ResetEvent reset = *pendingReset_;
        pendingReset_.reset();
        onReset_(reset.cause, reset.cycle);
        parts_.scheduler.changed();  // the models are at their reset values
        cycleModel_.interrupt();
        deadline_ = 0;  // look again at the reset vector
        return false;
    }
    if (!stopReason()) {
        if (haltRequested()) {
            stop(StopReason::Halted);
        } else if (cycles_ >= runEnd_) {
            stop(StopReason::TimeReached);
        } else if (condition_ != nullptr && (*condition_)()) {
            stop(StopReason::Predicate);
        }
    }
    return !stopReason();
}

Cycles Runner::nextDeadline(bool mapped) const {
    Cycles next = std::min(parts_.scheduler.nextEvent(), runEnd_);
    // A request held off by a mask in code outside flash: look again at every instruction,
    // since nothing flags the one that clears the mask there.
    if (!mapped && parts_.exceptions.mostUrgentPending()) next = std::min(next, cycles_ + 1);
    return next;
}

FaultTaken Runner::takeFault(const Fault& fault) {
    const Cycles entry = cycles_;
    const FaultTaken taken = parts_.exceptions.takeFault(fault);
    cycles_ += taken.cost;
    exceptionBoundary(entry);
    deadline_ = 0;
    updateFpWatch();
    if (onFaultTaken_ && stopReason() != StopReason::Error) onFaultTaken_(fault, taken);
    return taken;
}

void Runner::supervisorCall() {
    // The engine reports an SVC with the PC after it, the frame's return address.
    const Cycles entry = cycles_;
    cycles_ += parts_.exceptions.supervisorCall(pc());
    exceptionBoundary(entry);
    deadline_ = 0;
    updateFpWatch();
    if (stopReason() == StopReason::Error) parts_.emulator.stop();
}

void Runner::onInterrupt(std::uint32_t number) {
    if (is(number, EngineException::SupervisorCall)) {
        supervisorCall();
        return;
    }
    if (is(number, EngineException::BreakpointInstruction)) {
        // The engine reports it before the instruction; it is not executed, but was charged.
        const std::uint32_t at = pc();
        if (semihostingCall(at)) return;
        if (breakpointResponse(at, BreakpointSource::Instruction) == BreakpointResponse::Fault) {
            parts_.context.pc = at;
            raiseFault(untakenBreakpoint(at, BreakpointSource::Instruction));
        } else {
            stop(StopReason::Breakpoint);
            parts_.emulator.stop();
        }
        return;
    }
    if (!is(number, EngineException::ExceptionExit) || !parts_.exceptions.handlerMode()) {
        parts_.context.pc = pc();  // the instruction the engine could not run, not the one before
        if (const std::optional<Fault> fault = engineExceptionFault(number, parts_.context.pc)) {
            raiseFault(*fault);
            return;
        }
        parts_.latch.guestError(describeEngineException(number));
        // The engine goes back to the faulting instruction, which may fault again before any code
        // hook could stop it (a fetch from the system region): stop it from here.
        parts_.emulator.stop();
        return;
    }
    exceptionExit();
    // The code hook, which stops the engine otherwise, may never come: an exception return the
    // board refuses leaves the PC at EXC_RETURN, where the engine raises a prefetch abort at
    // once and again for ever.
    if (stopReason() == StopReason::Error) parts_.emulator.stop();
}

bool Runner::semihostingCall(std::uint32_t at) {
    if (semihosting_ == nullptr) return false;
    try {
        switch (semihosting_->atBreakpoint(at)) {
            case SemihostingTrap::Outcome::NotACall:
                return false;
            case SemihostingTrap::Outcome::Served:
                // The host may have changed RAM the next instruction reads: nothing is cached.
                deadline_ = 0;
                return true;
            case SemihostingTrap::Outcome::Exited:
                stop(StopReason::Exited);
                parts_.emulator.stop();
                return true;
        }
    } catch (const BoardError& refused) {
        parts_.context.pc = at;
        parts_.latch.recordError(std::string(refused.what()) + " (BKPT 0xAB at " + hex(at) + ")",
                                 at);
        deadline_ = 0;
        parts_.emulator.stop();
    }
    return true;
}

Runner::BreakpointResponse Runner::breakpointResponse(std::uint32_t pc,
                                                      BreakpointSource source) const {
    if (onBreakpoint_) return onBreakpoint_(pc, source);
    return source == BreakpointSource::Instruction ? BreakpointResponse::Fault
                                                   : BreakpointResponse::Halt;
}

void Runner::exceptionExit() {
    const std::uint32_t excReturn = pc() | 1u;
    parts_.scheduler.runUntil(cycles_);  // requests raised up to now take part in tail-chaining
    const Cycles returnAt = cycles_;
    cycles_ += parts_.exceptions.exceptionReturn(excReturn);
    exceptionBoundary(returnAt);
    // Back in thread mode with SLEEPONEXIT: the core sleeps before the instruction it returned
    // to (the board unstacks and stacks again when it wakes; the device keeps the frame).
    if (!parts_.exceptions.handlerMode() && parts_.systemConfig.sleepOnExit()) {
        asleepOnExit_ = true;
    }
    updateFpWatch();
    deadline_ = deadlineAfterReturn();
}

Cycles Runner::deadlineAfterReturn() {
    // Look at the run's end, its condition and the masks before going on, unless that look
    // would find nothing: in flash, with no condition, nothing ready and no sleep on exit, only
    // the next event or the run's end can stop the code returned to.
    if (stopReason() || condition_ != nullptr || asleepOnExit_ || masksStale_ || pendingReset_ ||
        !parts_.code.covers(parts_.exceptions.resumesAt()) || parts_.exceptions.ready()) {
        return 0;
    }
    return std::min(parts_.scheduler.nextEvent(), runEnd_);
}

void Runner::stop(StopReason reason) {
    parts_.latch.stop(reason);
    deadline_ = 0;  // the next instruction's hook stops the engine
}

void Runner::requestReset(ResetCause cause, Cycles at) {
    if (!pendingReset_) pendingReset_ = ResetEvent{cause, at};
    deadline_ = 0;
}

void Runner::raiseFault(Fault fault) {
    parts_.latch.raiseFault(std::move(fault));
}

void Runner::enterFault() {
    const Fault fault = *parts_.latch.takeFault();
    lastFault_ = FaultRecord{fault, std::nullopt, cycles_};
    const FaultTaken taken = takeFault(fault);
    // A lockup, or an entry that failed: the exception unit has said why in a guest error.
    const bool entered = !parts_.latch.error() && !taken.lockup;
    if (entered) lastFault_->taken = taken;
    faults_.push_back(*lastFault_);
    if (entered && stopAtFault_) stop(StopReason::Fault);
}

void Runner::updateSlowPath() {
    slowPath_ = stepping_ || parts_.systemConfig.divideByZeroTraps() ||
                parts_.systemConfig.unalignedTraps();
    updateFpWatch();  // whether the FPU is enabled, and the breakpoints outside flash
}

void Runner::wake() {
    parts_.scheduler.changed();
    deadline_ = 0;
}

void Runner::afterGuestAccess(const Access& access) {
    // A model whose next event the access moves tells the scheduler itself (EventSource::moved).
    notify(cycles_);
    const bool nvicChanged = parts_.nvic.takeChanged();
    if (access.write && kSystemControlSpace.contains(access.address)) {
        updateSlowPath();  // and with it updateFpWatch()
    }
    if (nvicChanged || access.write) deadline_ = std::min(deadline_, deadlineAfterAccess());
}

Cycles Runner::deadlineAfterAccess() const {
    // Service before the next instruction when the access may have made an exception ready or
    // the run's condition true, or runs outside flash (where every look reads the masks).
    // Otherwise a look there would find nothing to do unless a model's next event moved
    // earlier, and the new soonest event says when.
    if (condition_ != nullptr || !parts_.code.covers(parts_.context.pc) ||
        parts_.exceptions.ready()) {
        return 0;
    }
    return parts_.scheduler.nextEvent();
}

}  // namespace board
