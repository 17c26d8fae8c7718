#include "board/debug/HaltingDebug.h"

#include <algorithm>
#include <utility>

#include "board/debug/Dwt.h"
#include "board/debug/Fpb.h"
#include "board/engine/Emulator.h"
#include "board/run/Runner.h"

namespace board {
namespace {
// DEMCR's fault vector catches.
constexpr std::uint32_t kVcMmErr = 1u << 4, kVcNoCpErr = 1u << 5, kVcChkErr = 1u << 6;
constexpr std::uint32_t kVcStatErr = 1u << 7, kVcBusErr = 1u << 8, kVcIntErr = 1u << 9;
constexpr std::uint32_t kVcHardErr = 1u << 10;
constexpr unsigned kHardFault = 3;

// The catches that halt on the entry a fault took.
std::uint32_t catchesFor(const Fault& fault, const FaultTaken& taken) {
    // The exception taken decides before the cause: a bus error escalated to hard fault is caught
    // by VC_HARDERR alone, even if VC_BUSERR is set.
    if (taken.exception == kHardFault) return kVcHardErr;
    switch (fault.kind) {
        case FaultKind::InstructionAccessViolation:
        case FaultKind::DataAccessViolation:
            return kVcMmErr;
        case FaultKind::InstructionBusError:
        case FaultKind::PreciseDataBusError:
            return kVcBusErr;
        case FaultKind::StackingBusError:
        case FaultKind::UnstackingBusError:
            // Either bit is enough to catch it, since faultTaken() only tests for an overlap with
            // DEMCR.
            return kVcBusErr | kVcIntErr;
        case FaultKind::UndefinedInstruction:
        case FaultKind::InvalidState:
            return kVcStatErr;
        case FaultKind::InvalidPc:
            return kVcStatErr | kVcIntErr;
        case FaultKind::NoCoprocessor:
            return kVcNoCpErr;
        case FaultKind::UnalignedAccess:
        case FaultKind::DivideByZero:
            return kVcChkErr;
        case FaultKind::DebugEvent:
            return 0;  // only ever hard fault, caught above (and only without C_DEBUGEN)
    }
    return 0;
}
}  // namespace

// The callbacks capture this, so the object must stay in place for as long as the parts can call
// them.
HaltingDebug::HaltingDebug(Parts parts) : parts_(parts) {
    parts_.control.setHaltControl(this);
    parts_.fpb.setChangeListener([this] { syncBreakpoints(); });
    parts_.dwt.setChangeListener([this] { syncWatchpoints(); });
    parts_.runner.setFaultListener(
        [this](const Fault& fault, const FaultTaken& taken) { faultTaken(fault, taken); });
    parts_.runner.setBreakpointHandler(
        [this](std::uint32_t pc, BreakpointSource source) { return breakpoint(pc, source); });
}

bool HaltingDebug::halted() const {
    return parts_.control.halted();
}

StopReason HaltingDebug::run(const std::function<StopReason()>& run) {
    if (halted()) return StopReason::Halted;
    // C_DEBUGEN can change without a DWT write, so the change listener alone would leave the
    // watchpoints armed or disarmed wrongly.
    if (watchesArmed_ != parts_.control.debugEnabled()) syncWatchpoints();
    running_ = true;
    const StopReason reason = run();
    running_ = false;
    return afterRun(reason);
}

void HaltingDebug::enter(std::uint32_t dfsrBits) {
    parts_.control.enterDebugState(dfsrBits);
    // C_MASKINTS holds interrupts off only while the core runs; resumeRequested() and step() apply
    // it again.
    parts_.runner.holdInterrupts(false);
}

// Called once after each run or step, with running_ already false.
StopReason HaltingDebug::afterRun(StopReason reason) {
    // Both are taken and cleared whatever the reason, so nothing from this run is mistaken for an
    // event of the next.
    const std::uint32_t pending = std::exchange(pendingEvent_, 0);
    const bool instruction = std::exchange(breakpointInstruction_, false);
    switch (reason) {
        case StopReason::Halted:
            if (pending == 0) return reason;  // the board's own halt request
            enter(pending);
            return StopReason::Halted;
        case StopReason::Breakpoint: {
            // Bit 0 is cleared because the FPB's addresses are halfword addresses without the
            // Thumb bit.
            const std::uint32_t pc = parts_.emulator.reg(UC_ARM_REG_PC) & ~1u;
            const bool comparator =
                std::find(breakpoints_.begin(), breakpoints_.end(), pc) != breakpoints_.end();
            if (!instruction && !comparator) return reason;  // the board's own breakpoint
            enter(DebugControl::kDfsrBkpt);
            return StopReason::Halted;
        }
        case StopReason::Watchpoint: {
            const std::optional<unsigned> comparator = matchingWatch();
            // A hit that no DWT comparator covers leaves the core out of debug state.
            if (!comparator) return reason;  // the board's own watchpoint
            parts_.dwt.noteMatch(*comparator);
            enter(DebugControl::kDfsrDwtTrap);
            return StopReason::Halted;
        }
        default:
            // A reset caught or a halt asked inside the run, which ended for another reason
            // first: the core is at an instruction boundary now.
            if (pending != 0 && reason != StopReason::Error) {
                enter(pending);
                return StopReason::Halted;
            }
            return reason;
    }
}

// Asked by the runner during a run, so it only chooses the response; debug state follows in
// afterRun(). An address that both the board and the FPB have marked counts as the FPB's.
Runner::BreakpointResponse HaltingDebug::breakpoint(std::uint32_t pc, BreakpointSource source) {
    using Response = Runner::BreakpointResponse;
    const bool ours =
        source == BreakpointSource::Instruction ||
        std::find(breakpoints_.begin(), breakpoints_.end(), pc & ~1u) != breakpoints_.end();
    if (!ours) return Response::Halt;  // the board's own breakpoint: no debug event
    if (parts_.control.debugEnabled()) {
        // afterRun() sees only the PC, and a BKPT's address need not be in breakpoints_, so the
        // source is remembered here.
        if (source == BreakpointSource::Instruction) breakpointInstruction_ = true;
        return Response::Halt;
    }
    // The debug event still happened: DFSR says so, and the core takes it as a hard fault.
    parts_.control.noteEvent(DebugControl::kDfsrBkpt);
    return Response::Fault;
}

// Returns the first DWT watch, in the order watchpoints() lists them, that fits the last hit in
// both direction and address range.
std::optional<unsigned> HaltingDebug::matchingWatch() const {
    const std::optional<WatchHit>& hit = parts_.runner.lastWatchHit();
    if (!hit) return std::nullopt;
    for (const Dwt::Watch& watch : parts_.dwt.watchpoints()) {
        const bool kind = hit->write ? watch.writes : watch.reads;
        // Any shared byte counts: a 2-byte access at 0x20000003 ends at 0x20000005 and so touches
        // a 4-byte watch at 0x20000000. The 64-bit sum keeps an access at the top of memory from
        // wrapping to 0.
        const std::uint64_t first = hit->address, last = first + hit->size;
        if (kind && first < watch.address + watch.size && last > watch.address) {
            return watch.comparator;
        }
    }
    return std::nullopt;
}

void HaltingDebug::event(std::uint32_t dfsrBits) {
    if (!running_) {
        enter(dfsrBits);
        return;
    }
    // Bits are combined, so several events in one run are all reported in DFSR together.
    pendingEvent_ |= dfsrBits;
    parts_.runner.requestHalt();
}

void HaltingDebug::haltRequested(bool step) {
    if (step) {
        this->step();
        return;
    }
    // Inside a run: the program halted itself (it may write C_HALT once C_DEBUGEN is set).
    event(DebugControl::kDfsrHalted);
}

void HaltingDebug::faultTaken(const Fault& fault, const FaultTaken& taken) {
    if (!parts_.control.debugEnabled()) return;
    if ((parts_.control.demcr() & catchesFor(fault, taken)) == 0) return;
    event(DebugControl::kDfsrVCatch);
}

// Only prepares the core to go on; instructions execute at the next run().
void HaltingDebug::resumeRequested() {
    parts_.control.leaveDebugState();
    parts_.runner.pcMoved();  // the debugger may have written the PC
    parts_.runner.holdInterrupts(parts_.control.interruptsMasked());
}

// Runs the step through the same bookkeeping as run(), because a breakpoint, watchpoint or vector
// catch can also occur within a single step.
void HaltingDebug::step() {
    if (watchesArmed_ != parts_.control.debugEnabled()) syncWatchpoints();
    parts_.control.leaveDebugState();
    parts_.runner.pcMoved();
    parts_.runner.holdInterrupts(parts_.control.interruptsMasked());
    running_ = true;
    const StopReason reason = parts_.runner.step();
    running_ = false;
    // Both tests are needed: afterRun() also returns Halted for the board's own halt request,
    // which does not enter debug state, and the step must still end there.
    if (afterRun(reason) == StopReason::Halted && halted()) return;  // a breakpoint or watchpoint
    enter(DebugControl::kDfsrHalted);
}

// The synced lists are rebuilt from the FPB and DWT, so those models must be reset before this is
// called.
void HaltingDebug::powerOnReset() {
    pendingEvent_ = 0;
    breakpointInstruction_ = false;
    parts_.runner.holdInterrupts(false);
    syncBreakpoints();
    syncWatchpoints();
}

void HaltingDebug::afterReset() {
    parts_.control.noteReset();
    if (!parts_.control.debugEnabled()) return;
    std::uint32_t caught = 0;
    // The vector catch takes precedence over a held C_HALT, so DFSR gets VCATCH and not HALTED.
    if (parts_.control.catchesCoreReset()) {
        caught = DebugControl::kDfsrVCatch;
    } else if (halted()) {
        caught = DebugControl::kDfsrHalted;  // C_HALT holds the core in debug state
    }
    // A reset inside a run leaves this pending and stops the run; between runs debug state is
    // entered here.
    if (caught != 0) this->event(caught);  // before the reset vector's first instruction
}

// Going from {0x100, 0x102} to {0x102, 0x200} removes 0x100 and adds the other two, so
// addBreakpoint() is called again for an address that stays.
void HaltingDebug::syncBreakpoints() {
    const std::vector<std::uint32_t> wanted = parts_.fpb.breakpoints();
    for (const std::uint32_t address : breakpoints_) {
        if (std::find(wanted.begin(), wanted.end(), address) == wanted.end()) {
            parts_.runner.removeBreakpoint(address);
        }
    }
    for (const std::uint32_t address : wanted) parts_.runner.addBreakpoint(address);
    breakpoints_ = wanted;
}

void HaltingDebug::syncWatchpoints() {
    // Watchpoints are removed by the runner's id, so the old list must be walked before it is
    // cleared.
    for (const DwtWatch& watch : watches_) parts_.runner.removeWatchpoint(watch.runnerId);
    watches_.clear();
    // Without halting debug (and no debug monitor) a watchpoint's debug event is ignored.
    watchesArmed_ = parts_.control.debugEnabled();
    if (!watchesArmed_) return;
    for (const Dwt::Watch& watch : parts_.dwt.watchpoints()) {
        const WatchKind kind = watch.reads && watch.writes
                                   ? WatchKind::Access
                                   : (watch.writes ? WatchKind::Write : WatchKind::Read);
        // Clamped because a plain cast would turn a size of 0x100000000 into 0.
        const auto size =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(watch.size, 0xFFFFFFFFu));
        watches_.push_back(
            {watch.comparator, parts_.runner.addWatchpoint(watch.address, size, kind)});
    }
}

}  // namespace board
