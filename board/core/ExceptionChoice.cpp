#include "board/core/ExceptionChoice.h"

#include <algorithm>
#include <bit>

namespace board {
namespace {
// The system exceptions that are always enabled; the configurable faults follow SHCSR, and the
// others (the debug monitor, the reserved numbers) never are.
constexpr std::uint32_t kAlwaysEnabled =
    (1u << ExceptionChoice::kNmi) | (1u << ExceptionChoice::kHardFault) |
    (1u << ExceptionChoice::kSvCall) | (1u << ExceptionChoice::kPendSv) |
    (1u << ExceptionChoice::kSysTick);
}  // namespace

bool ExceptionChoice::isPending(unsigned exception) const {
    if (exception >= kFirstIrqException) {
        return ((state_.irqPending >> (exception - kFirstIrqException)) & 1u) != 0;
    }
    return ((state_.systemPending >> exception) & 1u) != 0;
}

bool ExceptionChoice::enabled(unsigned exception) const {
    switch (exception) {
        case kMemManage:
            return (state_.faultEnables & kMemFaultEna) != 0;
        case kBusFault:
            return (state_.faultEnables & kBusFaultEna) != 0;
        case kUsageFault:
            return (state_.faultEnables & kUsgFaultEna) != 0;
        default:
            if (exception >= kFirstIrqException) {
                return ((state_.irqEnabled >> (exception - kFirstIrqException)) & 1u) != 0;
            }
            return ((kAlwaysEnabled >> exception) & 1u) != 0;
    }
}

int ExceptionChoice::priorityOf(unsigned exception) const {
    if (exception == kNmi) return kNmiPriority;
    if (exception == kHardFault) return kHardFaultPriority;
    if (exception >= kFirstIrqException) {
        return state_.irqPriorities[exception - kFirstIrqException];
    }
    return exception < state_.systemPriorities.size() ? state_.systemPriorities[exception] : 0;
}

int ExceptionChoice::groupPriority(int priority) const {
    if (priority < 0) return priority;
    // PRIGROUP n: bits n:0 are the subpriority.
    const int subpriorityBits = static_cast<int>(state_.priorityGroup) + 1;
    return priority & ~((1 << subpriorityBits) - 1);
}

int ExceptionChoice::executionPriority() const {
    const ExceptionMasks& masks = state_.masks;
    if (masks.faultmask) return kHardFaultPriority;
    int running = masks.primask ? 0 : kThreadPriority;
    if (masks.basepri != 0) running = std::min(running, groupPriority(masks.basepri));
    for (const ActiveException& a : state_.active) {
        running = std::min(running, groupPriority(priorityOf(a.exception)));
    }
    return running;
}

std::optional<unsigned> ExceptionChoice::mostUrgentPending() const {
    std::optional<unsigned> best;
    int bestPriority = kThreadPriority;
    const auto consider = [&](unsigned exception) {
        const int priority = priorityOf(exception);
        if (priority < bestPriority) {  // ties: the lower number, considered first, stays
            best = exception;
            bestPriority = priority;
        }
    };
    for (std::uint32_t bits = state_.systemPending; bits != 0; bits &= bits - 1) {
        const auto exception = static_cast<unsigned>(std::countr_zero(bits));
        if (enabled(exception)) consider(exception);
    }
    for (std::uint64_t bits = state_.irqPending & state_.irqEnabled; bits != 0; bits &= bits - 1) {
        consider(kFirstIrqException + static_cast<unsigned>(std::countr_zero(bits)));
    }
    return best;
}

std::optional<unsigned> ExceptionChoice::ready() const {
    if (state_.systemPending == 0 && (state_.irqPending & state_.irqEnabled) == 0) {
        return std::nullopt;
    }
    const std::optional<unsigned> next = mostUrgentPending();
    if (!next || !preempts(*next)) return std::nullopt;
    return next;
}

bool ExceptionChoice::wouldPreemptWithoutPrimask() const {
    ExceptionState unmasked = state_;
    unmasked.masks.primask = false;
    const ExceptionChoice choice(unmasked);
    const std::optional<unsigned> next = choice.mostUrgentPending();
    return next && choice.preempts(*next);
}

std::optional<unsigned> ExceptionChoice::synchronousTarget(unsigned exception) const {
    const int running = executionPriority();
    if (enabled(exception) && groupPriority(priorityOf(exception)) < running) return exception;
    if (kHardFaultPriority < running) return kHardFault;
    return std::nullopt;
}

}  // namespace board
