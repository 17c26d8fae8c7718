#include "board/core/Exceptions.h"

#include <algorithm>
#include <array>
#include <utility>

#include "board/engine/Emulator.h"
#include "board/models/Priorities.h"
#include "board/models/SystemConfig.h"

namespace board {
namespace {
// After an integrity check fails, LR holds this plus the rejected EXC_RETURN.
constexpr std::uint32_t kInvalidReturnLrBias = 0xF0000000;
}  // namespace

ExceptionUnit::ExceptionUnit(Parts parts)
    : parts_(std::move(parts)), frame_({parts_.emulator, parts_.fp, parts_.guard, parts_.faults}) {}

void ExceptionUnit::reset() {
    abandon();
    entries_ = tailChains_ = returns_ = 0;
    runs_.fill(0);
}

void ExceptionUnit::abandon() {
    stack_.clear();
    systemPending_ = 0;
    vtor_ = 0;
    faultEnables_ = 0;
    status_ = {};
    lockedUp_ = false;
    refreshMasks();
}

void ExceptionUnit::refreshMasks() {
    constexpr std::array<int, 3> kMasks = {UC_ARM_REG_PRIMASK, UC_ARM_REG_FAULTMASK,
                                           UC_ARM_REG_BASEPRI};
    std::array<std::uint32_t, kMasks.size()> masks{};
    parts_.emulator.readRegs(kMasks, masks);
    const auto [primask, faultmask, basepri] = masks;
    masks_.primask = (primask & 1u) != 0;
    masks_.faultmask = (faultmask & 1u) != 0;
    // The device implements the priority bits of BASEPRI that it implements in the priority
    // fields; the engine keeps all eight.
    masks_.basepri = static_cast<std::uint8_t>(basepri & Priorities::kImplemented);
    if (masks_.basepri != (basepri & 0xFFu)) {
        parts_.emulator.setReg(UC_ARM_REG_BASEPRI, masks_.basepri);
    }
}

ExceptionChoice ExceptionUnit::choice() const {
    return ExceptionChoice({parts_.priorities.systemPriorities(), parts_.priorities.irqPriorities(),
                            parts_.config.priorityGroup(), masks_, stack_, systemPending_,
                            faultEnables_, parts_.nvic.pending(), parts_.nvic.enabled()});
}

std::optional<ActiveException> ExceptionUnit::current() const {
    if (stack_.empty()) return std::nullopt;
    return stack_.back();
}

std::optional<unsigned> ExceptionUnit::active() const {
    if (stack_.empty() || stack_.back().exception < kFirstIrqException) return std::nullopt;
    return stack_.back().exception - kFirstIrqException;
}

bool ExceptionUnit::isActive(unsigned exception) const {
    return std::any_of(stack_.begin(), stack_.end(),
                       [exception](const ActiveException& a) { return a.exception == exception; });
}

void ExceptionUnit::pendException(unsigned exception) {
    if (exception >= kFirstIrqException) return;  // the NVIC's, through its registers
    systemPending_ |= 1u << exception;
}

void ExceptionUnit::clearPending(unsigned exception) {
    if (exception < kFirstIrqException) systemPending_ &= ~(1u << exception);
}

void ExceptionUnit::activate(unsigned exception) {
    if (exception >= kFirstIrqException) {
        parts_.nvic.acknowledge(exception - kFirstIrqException);
    } else {
        systemPending_ &= ~(1u << exception);
    }
    stack_.push_back({exception, parts_.now()});
    ++runs_.at(exception);
}

void ExceptionUnit::deactivate(unsigned exception) {
    const auto where =
        std::find_if(stack_.rbegin(), stack_.rend(),
                     [exception](const ActiveException& a) { return a.exception == exception; });
    if (where != stack_.rend()) stack_.erase(std::next(where).base());
    if (exception >= kFirstIrqException) parts_.nvic.complete(exception - kFirstIrqException);
}

bool ExceptionUnit::startHandler(unsigned exception, std::uint32_t excReturn,
                                 const ExceptionFrame::Pushed* pushed) {
    if (!frame_.startHandler(exception, vtor_, excReturn, pushed)) return false;
    activate(exception);
    return true;
}

Cycles ExceptionUnit::enter(unsigned exception, std::uint32_t returnAddress) {
    // Which faults could be taken at the priority the entry interrupts: a lazy frame records it.
    const ExceptionChoice now = choice();
    const auto ready = [&](unsigned fault) { return now.enabled(fault) && now.preempts(fault); };
    const ExceptionFrame::FaultsReady faultsReady{
        ExceptionChoice::kHardFaultPriority < now.executionPriority(), ready(kMemManage),
        ready(kBusFault)};
    const std::optional<ExceptionFrame::Pushed> pushed = frame_.push(returnAddress, faultsReady);
    if (!pushed || !startHandler(exception, pushed->excReturn, &*pushed)) return 0;
    ++entries_;
    return kEntryCycles + (pushed->fpStored ? kFpFrameCycles : 0);
}

bool ExceptionUnit::lateArrival() {
    if (stack_.empty() || !anyPending()) return false;
    const unsigned entered = stack_.back().exception;
    const ExceptionChoice now = choice();
    const std::optional<unsigned> late = now.mostUrgentPending();
    // More urgent than the entered exception, so also than what the entry interrupted.
    if (!late ||
        now.groupPriority(now.priorityOf(*late)) >= now.groupPriority(now.priorityOf(entered))) {
        return false;
    }
    const Cycles since = stack_.back().since;  // when the stacking began
    stack_.pop_back();
    --runs_.at(entered);
    if (entered >= kFirstIrqException) {
        parts_.nvic.requeue(entered - kFirstIrqException);
    } else {
        systemPending_ |= 1u << entered;
    }
    // The frame and EXC_RETURN the entry made serve the late one.
    if (!startHandler(*late, parts_.emulator.reg(UC_ARM_REG_LR))) return false;
    stack_.back().since = since;
    return true;
}

Cycles ExceptionUnit::exceptionReturn(std::uint32_t excReturn) {
    if (stack_.empty()) {
        parts_.faults.guestError("exception return with no handler running");
        return 0;
    }
    const unsigned returning = stack_.back().exception;
    const bool nested = stack_.size() > 1;
    // Every exception return but one from the NMI clears FAULTMASK, before a tail-chain looks
    // at the masks.
    if (returning != kNmi && masks_.faultmask) {
        parts_.emulator.setReg(UC_ARM_REG_FAULTMASK, 0);
        masks_.faultmask = false;
    }
    const std::optional<ExceptionFrame::ReturnTo> to = ExceptionFrame::decodeReturn(excReturn);
    if (!to) return invalidReturn(excReturn, "is not a return value");
    if (to->handler && !nested) {
        return invalidReturn(excReturn, "returns to handler mode from the only active exception");
    }
    if (!to->handler && nested && (parts_.config.ccr() & SystemConfig::kNonBaseThrdEna) == 0) {
        return invalidReturn(excReturn, "returns to thread mode with other exceptions active");
    }
    const std::optional<ExceptionFrame::Stacked> stacked = frame_.find(*to);
    if (!stacked) return 0;
    if ((stacked->ipsr() != 0) != to->handler) {
        return invalidReturn(excReturn,
                             "does not fit the frame's IPSR of " + std::to_string(stacked->ipsr()));
    }
    deactivate(returning);
    if (const std::optional<unsigned> next = ready()) {
        // The frame stays on the stack and EXC_RETURN keeps describing it.
        if (!startHandler(*next, excReturn)) return 0;
        ++tailChains_;
        return kTailChainCycles;
    }
    const std::optional<bool> fpUnstacked = frame_.unstack(*stacked, *to);
    if (!fpUnstacked) return 0;
    ++returns_;
    return kReturnCycles + (*fpUnstacked ? kFpFrameCycles : 0);
}

Cycles ExceptionUnit::invalidReturn(std::uint32_t excReturn, const std::string& why) {
    const unsigned returning = stack_.back().exception;
    deactivate(returning);
    const Fault fault{
        FaultKind::InvalidPc, excReturn, std::nullopt,
        "EXC_RETURN " + hex(excReturn) + " from " + exceptionName(returning) + " " + why};
    status_.record(fault);
    const std::optional<unsigned> target = choice().synchronousTarget(kUsageFault);
    if (!target) {
        lockup(std::string(faultName(fault.kind)) + ": " + fault.cause);
        return 0;
    }
    if (*target == kHardFault) status_.hfsr |= FaultStatus::kForced;
    // Taken on the frame that is still stacked; LR tells the handler the return was refused.
    if (!startHandler(*target, kInvalidReturnLrBias + excReturn)) return 0;
    ++tailChains_;
    return kTailChainCycles;
}

void ExceptionUnit::lockup(const std::string& what) {
    const std::optional<ActiveException> now = current();
    std::string where = now ? "in " + exceptionName(now->exception) : std::string("in thread mode");
    if (masks_.faultmask) where += " with FAULTMASK set";
    lockedUp_ = true;
    parts_.faults.guestError("lockup: " + what + ", " + where +
                             ", where not even HardFault can be taken");
}

Cycles ExceptionUnit::supervisorCall(std::uint32_t returnAddress) {
    const std::optional<unsigned> target = choice().synchronousTarget(kSvCall);
    if (!target) {
        lockup("supervisor call (SVC)");
        return 0;
    }
    if (*target == kHardFault) status_.hfsr |= FaultStatus::kForced;
    return enter(*target, returnAddress);
}

FaultTaken ExceptionUnit::takeFault(const Fault& fault) {
    status_.record(fault);
    const unsigned own = faultException(fault.kind);
    const std::optional<unsigned> target = choice().synchronousTarget(own);
    if (!target) {
        lockup(std::string(faultName(fault.kind)) +
               (fault.cause.empty() ? std::string() : " (" + fault.cause + ")") + " at PC " +
               hex(fault.pc));
        return FaultTaken{0, 0, true, true};
    }
    const bool escalated = *target != own;
    // A debug event that nothing takes escalates with its own HFSR bit, not FORCED.
    if (escalated) {
        status_.hfsr |=
            fault.kind == FaultKind::DebugEvent ? FaultStatus::kDebugEvt : FaultStatus::kForced;
    }
    const Cycles cost = enter(*target, fault.pc);
    return FaultTaken{*target, cost, escalated, false};
}

}  // namespace board
