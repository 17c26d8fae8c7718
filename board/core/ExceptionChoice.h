// Which exception the core takes, worked out on plain state: the priority bytes, PRIGROUP, the
// masks, the active exceptions and what is pending and enabled. Nothing here reads the engine or a
// model, so the choice can be checked on its own.
//
// Priorities: NMI -2, HardFault -1, the others from their priority byte (Priorities.h). AIRCR's
// PRIGROUP splits a byte into the group priority (bits 7:PRIGROUP+1), which preempts, and the
// subpriority. The execution priority is the most urgent group priority among the active
// exceptions, BASEPRI (when not 0), 0 with PRIMASK and -1 with FAULTMASK. A pending exception is
// taken when its group priority is more urgent than that; among the pending ones the lowest
// priority byte wins, then the lowest number.
//
// A synchronous exception (an SVC, a fault) enters its own handler when it is enabled (SHCSR's
// enables for the configurable faults; the debug monitor never is) and its group priority
// preempts; otherwise HardFault, when that preempts; otherwise nothing can be entered: a lockup.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "board/Types.h"
#include "board/core/ExceptionNumbers.h"

namespace board {

// An exception that is active, and the cycle its handler was entered at.
struct ActiveException {
    unsigned exception = 0;
    Cycles since = 0;
};

struct ExceptionMasks {
    bool primask = false;
    bool faultmask = false;
    std::uint8_t basepri = 0;  // the implemented bits only
};

// Everything the choice reads. The spans must outlive the choice made from them.
struct ExceptionState {
    std::span<const std::uint8_t> systemPriorities;  // by exception number, 0 to 15
    std::span<const std::uint8_t> irqPriorities;     // by IRQ
    unsigned priorityGroup = 0;                      // AIRCR.PRIGROUP
    ExceptionMasks masks;
    std::span<const ActiveException> active;  // outermost first
    std::uint32_t systemPending = 0;          // bit n: system exception n
    std::uint32_t faultEnables = 0;           // SHCSR's MEMFAULTENA, BUSFAULTENA, USGFAULTENA
    std::uint64_t irqPending = 0, irqEnabled = 0;
};

class ExceptionChoice : public ExceptionNumbers {
  public:
    // The priority of thread mode with no mask set: less urgent than any exception.
    static constexpr int kThreadPriority = 256;
    static constexpr int kNmiPriority = -2, kHardFaultPriority = -1;
    // SHCSR's enables of the configurable faults.
    static constexpr std::uint32_t kMemFaultEna = 1u << 16, kBusFaultEna = 1u << 17;
    static constexpr std::uint32_t kUsgFaultEna = 1u << 18;
    static constexpr std::uint32_t kFaultEnables = kMemFaultEna | kBusFaultEna | kUsgFaultEna;

    explicit ExceptionChoice(const ExceptionState& state) : state_(state) {}

    bool isPending(unsigned exception) const;
    bool enabled(unsigned exception) const;
    // The exception's priority: -2 NMI, -1 HardFault, else its priority byte.
    int priorityOf(unsigned exception) const;
    // The group part of a priority under PRIGROUP.
    int groupPriority(int priority) const;
    int executionPriority() const;
    // The exception's group priority is more urgent than the execution priority.
    bool preempts(unsigned exception) const {
        return groupPriority(priorityOf(exception)) < executionPriority();
    }
    // The most urgent exception that is pending and enabled, whatever the masks.
    std::optional<unsigned> mostUrgentPending() const;
    // The exception to take now: the most urgent pending one, if it preempts.
    std::optional<unsigned> ready() const;
    // Whether the most urgent pending exception would preempt if PRIMASK were clear: what ends a
    // WFI, which PRIMASK does not hold.
    bool wouldPreemptWithoutPrimask() const;
    // The handler a synchronous exception enters, escalated to HardFault where it cannot; nullopt
    // when even HardFault cannot preempt (lockup).
    std::optional<unsigned> synchronousTarget(unsigned exception) const;

  private:
    ExceptionState state_;
};

}  // namespace board
