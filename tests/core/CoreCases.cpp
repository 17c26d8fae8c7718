/*
 * Holds the table that drives the comparison of the board with QEMU. Each entry ties a test name
 * to a program and to the result slots that are compared only in part or not at all. A slot is a
 * position in what the program records, so a program that records in another order needs its entry
 * changed with it. All entries have nullptr for boardLacks, so any counted difference fails the
 * test and none is skipped.
 */
#include "CoreCases.h"

namespace core_test {
namespace {

// The device implements the upper 3 bits of each 8-bit priority field; QEMU keeps all 8.
constexpr std::uint32_t kImplementedPriorityBits = 0xE0;
// Printed with each masked slot. The mask is passed as it stands, since it names the bits to
// compare: a field that reads 0xFF with 8 bits and 0xE0 with 3 gives 0xE0 both times.
constexpr const char* kPriorityBitsWhy = "how many priority bits exist is the device's choice";
// ICSR.RETTOBASE is UNKNOWN in thread mode.
constexpr std::uint32_t kRetToBase = 1u << 11;
// Shared by the two cases that record ICSR in thread mode. They pass the complement, 0xFFFFF7FF,
// so the other fields of the word are still compared.
constexpr const char* kRetToBaseWhy = "RETTOBASE is UNKNOWN in thread mode";
// The low four bits of CPUID. With the complement 0xFFFFFFF0, r0p1 and r0p0 compare equal, while
// another part number would still be a difference.
constexpr std::uint32_t kCpuidRevision = 0xF;
// Fields of the memory model feature registers that the core reports and QEMU's model leaves 0.
constexpr std::uint32_t kMmfr0AuxiliaryRegisters = 0xFu << 20;  // ACTLR exists
// Bits 24 to 27, left out as a whole field. The complement 0xF0FFFFFF keeps the other seven fields
// of the register compared.
constexpr std::uint32_t kMmfr2WaitForInterruptStall = 0xFu << 24;
// Bit 2 of the SysTick control register. Its complement leaves the enable and interrupt bits, 0
// and 1, compared after reset.
constexpr std::uint32_t kSysTickClockSource = 1u << 2;

}  // namespace

// The reference stays valid until the program ends, and the table is the same one at each call.
const std::vector<CoreCase>& coreCases() {
    // Built on the first call, so a caller that runs while other static objects are being set up
    // still finds it complete. The first string becomes part of a GoogleTest name: it has to be
    // unique and made of letters and digits. In the last field a mask of 0 leaves the whole word
    // out of the comparison, but its values are still listed in the output.
    static const std::vector<CoreCase> cases = {
        // Exception entry and return from thread mode on the main stack.
        {"IrqEntryFrame", "irq_entry_frame", nullptr, {}},
        {"IrqTakenByTheBarrierAfterPending", "irq_pend_window", nullptr, {}},
        {"StackRealignedToEightBytes", "stack_realign", nullptr, {}},
        {"FpExtendedFrame",
         "fp_extended_frame",
         nullptr,
         {{19, 0, "the extended frame's last word is reserved: its value is not defined"}}},
        {"FpControlBits", "fp_control_bits", nullptr, {}},
        // NVIC state and interrupts at priority 0.
        {"EnableBits", "enable_bits", nullptr, {}},
        {"PendingClearedBeforeUnmask", "pending_clear", nullptr, {}},
        {"ActiveBitsInHandler", "active_bits", nullptr, {}},
        {"TailChainLowestNumberFirst", "tail_chain_by_number", nullptr, {}},
        {"SamePriorityDoesNotPreempt", "same_priority_no_preemption", nullptr, {}},
        {"FaultmaskHoldsInterrupts", "faultmask_holds_irq", nullptr, {}},
        {"FaultmaskClearedByReturn", "faultmask_cleared_by_return", nullptr, {}},
        {"ExclusiveMonitorClearedByEntryAndReturn", "exclusive_monitor", nullptr, {}},
        {"WaitForInterruptWakesWhenMasked", "wait_for_interrupt", nullptr, {}},
        {"WaitForEventAfterSendEvent", "wait_for_event", nullptr, {}},

        // Priorities, preemption and masking.
        {"PriorityBitsImplemented",
         "priority_bits",
         nullptr,
         {{0, kImplementedPriorityBits, kPriorityBitsWhy},
          {2, kImplementedPriorityBits, kPriorityBitsWhy},
          {3, kImplementedPriorityBits, kPriorityBitsWhy},
          {4, kImplementedPriorityBits, kPriorityBitsWhy}}},
        {"HigherPriorityPreempts", "preemption", nullptr, {}},
        {"TailChainMostUrgentFirst", "tail_chain_by_priority", nullptr, {}},
        {"BasepriMasksByPriority", "basepri", nullptr, {}},
        {"PriorityGroupingAndKey", "priority_grouping", nullptr, {}},
        {"SoftwareTrigger", "stir", nullptr, {}},
        {"InterruptControlState",
         "icsr_state",
         nullptr,
         {{0, ~kRetToBase, kRetToBaseWhy}, {1, ~kRetToBase, kRetToBaseWhy}}},

        // System exceptions.
        {"PendSvPendedAndCleared", "pendsv", nullptr, {}},
        {"SupervisorCall", "svc", nullptr, {}},
        {"SysTickCountsAndInterrupts",
         "systick",
         nullptr,
         {{6, 0, "the calibration value is the device's"}}},
        {"NmiIgnoresMasks", "nmi", nullptr, {}},

        // Stacks and returns.
        {"ProcessStackInThreadMode", "process_stack", nullptr, {}},
        {"ProcessStackWithFpContext", "process_stack_fp", nullptr, {}},
        {"InvalidExcReturnFaults", "invalid_exc_return", nullptr, {}},

        // Faults and their configuration.
        {"UndefinedInstructionUsageFault", "undefined_instruction", nullptr, {}},
        {"FaultEscalatesToHardFault", "fault_escalation", nullptr, {}},
        {"DivideByZeroTrap", "divide_by_zero", nullptr, {}},
        {"UnalignedAccessTrap", "unaligned_access", nullptr, {}},

        // System control.
        {"VectorTableOffset", "vector_table_offset", nullptr, {}},
        {"FeatureRegisters",
         "feature_registers",
         nullptr,
         {{0, ~kCpuidRevision, "the revision: the device is r0p1, QEMU models r0p0"},
          {5, ~kMmfr0AuxiliaryRegisters,
           "ID_MMFR0's auxiliary register field: the core has ACTLR and says so, QEMU reads 0"},
          {7, ~kMmfr2WaitForInterruptStall,
           "ID_MMFR2's WFI stall field: the core reports it, QEMU reads 0"}}},
        {"ResetValues",
         "reset_values",
         nullptr,
         {{0, ~kRetToBase, kRetToBaseWhy},
          {14, ~kSysTickClockSource, "which clock SysTick uses after reset is the device's"},
          {15, 0, "SysTick's reload value is UNKNOWN after reset"}}},
        {"BitBandSram", "bit_band", nullptr, {}},

        // Floating-point context.
        {"FpLazyStacking", "fp_lazy_stacking", nullptr, {}},
        {"FpHandlerContextFromFpdscr", "fp_default_context", nullptr, {}},
    };
    return cases;
}

// GoogleTest finds this through the namespace of CoreCase, so it has to stay in core_test. Without
// it, a failing case would be shown as the raw bytes of the struct.
void PrintTo(const CoreCase& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace core_test
