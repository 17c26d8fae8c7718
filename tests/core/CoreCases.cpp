#include "CoreCases.h"

namespace core_test {

const std::vector<CoreCase>& coreCases() {
    static const std::vector<CoreCase> cases = {
        // Exception entry and return from thread mode on the main stack.
        {"IrqEntryFrame", "irq_entry_frame", nullptr, {}},
        {"IrqTakenByTheBarrierAfterPending", "irq_pend_window", nullptr, {}},
        {"StackRealignedToEightBytes", "stack_realign", nullptr, {}},
        {"FpExtendedFrame",
         "fp_extended_frame",
         nullptr,
         {{19, 0, "the extended frame's last word is reserved: its value is not defined"}}},
        {"FpControlBits",
         "fp_control_bits",
         "CONTROL's bits above FPCA as zero (MRS CONTROL shows bit 3 set once FP is used)",
         {}},
        // NVIC state and interrupts at priority 0.
        {"EnableBits", "enable_bits", nullptr, {}},
        {"PendingClearedBeforeUnmask", "pending_clear", nullptr, {}},
        {"ActiveBitsInHandler", "active_bits", nullptr, {}},
        {"TailChainLowestNumberFirst", "tail_chain_by_number", nullptr, {}},
        {"SamePriorityDoesNotPreempt", "same_priority_no_preemption", nullptr, {}},
        {"FaultmaskHoldsInterrupts", "faultmask_holds_irq", nullptr, {}},
    };
    return cases;
}

}  // namespace core_test
