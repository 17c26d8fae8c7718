// The core's sleep: WFI, WFE and sleep on exit. The engine would stop on a WFI (it halts its
// core) and run on through a WFE, so the board performs both before the engine reaches them,
// and skips them when they complete.
//
// How an unclear point was read: SEVONPEND makes a new pending interrupt an event. The board
// looks for one only while the core sleeps in a WFE (an exception that became pending while the
// core was awake and is still pending does not wake a later WFE); the event register itself is
// set by SEV, exception entry and exception return.
#include <optional>
#include <string>

#include "board/core/Exceptions.h"
#include "board/decode/ThumbDecoder.h"
#include "board/models/Nvic.h"
#include "board/models/SystemConfig.h"
#include "board/run/Runner.h"
#include "board/time/Timebase.h"

namespace board {

bool Runner::wait(std::uint32_t address) {
    const std::optional<Instruction> instruction = decodeAt(address);
    if (!instruction) return true;  // the code map said otherwise; let the engine decide
    const bool forEvent = instruction->mnemonic.starts_with("wfe");
    if (forEvent && eventRegister_) {
        eventRegister_ = false;  // an event is waiting: WFE takes it and goes on
    } else {
        pendingAtSleep_ = parts_.nvic.pending();
        if (!sleepUntil(forEvent ? WakeOn::Event : WakeOn::Interrupt)) return false;
    }
    // Completed: charged as the hint it is, and skipped, since the engine must not run it.
    parts_.context.cycle = cycles_;
    cycles_ += cycleModel_.charge(address, timingAt(address), parts_.emulator);
    ++instructions_;
    parts_.emulator.setReg(UC_ARM_REG_PC, (address + instruction->size) | 1u);
    deadline_ = 0;  // what woke the core is taken before the next instruction
    return false;
}

bool Runner::sleepOnExit(std::uint32_t address) {
    if (!sleepUntil(WakeOn::Interrupt)) return false;
    asleepOnExit_ = false;
    // Whatever woke the core is taken now, before the instruction it returned to.
    return service(address);
}

bool Runner::sleepUntil(WakeOn wake) {
    while (!wakes(wake)) {
        // Asleep in thread mode, the core is idle as in a branch-to-self.
        if (stopAtIdle_ && !parts_.exceptions.handlerMode()) {
            stop(StopReason::Idle);
            return false;
        }
        const Cycles next = std::min(parts_.scheduler.nextEvent(), runEnd_);
        if (next == kNever) {
            stop(StopReason::Idle);  // nothing will ever wake it
            return false;
        }
        if (cycles_ < next) {
            cycles_ = next;
            ++sleeps_;
        }
        if (!processEvents()) return false;
        // Events may have changed the masks' effect only through registers: read them again.
        parts_.exceptions.refreshMasks();
    }
    return true;
}

bool Runner::wakes(WakeOn wake) const {
    const ExceptionUnit& exceptions = parts_.exceptions;
    if (wake == WakeOn::Interrupt) return exceptions.wouldPreemptWithoutPrimask();
    if (exceptions.ready()) return true;
    const bool newPending = (parts_.nvic.pending() & ~pendingAtSleep_) != 0;
    return (parts_.systemConfig.scr() & SystemConfig::kSevOnPend) != 0 && newPending;
}

}  // namespace board
