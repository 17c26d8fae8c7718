/* Thread mode on the process stack with an active floating-point context: the entry stacks the
   extended frame on PSP and gives EXC_RETURN 0xFFFFFFED; the return brings back S0. Records:
   EXC_RETURN, PSP before the entry minus PSP at entry, CONTROL after the return, S0 after the
   return. */
#include "core.h"

#define PROCESS_STACK_WORDS 64
#define CONTROL_SPSEL (1u << 1)

static uint64_t process_stack[PROCESS_STACK_WORDS / 2]; /* 8-byte aligned */

HANDLER_WITH_ENTRY(irq8_handler, irq8_body)
void irq8_body(void) {
    __asm volatile("vmov.f32 s0, #1.0" : : : "s0");
}

int main(void) {
    const uint32_t top = (uint32_t)&process_stack[PROCESS_STACK_WORDS / 2];
    uint32_t control_after, s0_after;
    CPACR = CPACR_CP10_CP11_FULL;
    barrier();
    disable_irq();
    pend_irq(8);
    __asm volatile(
        "msr psp, %2\n"
        "msr control, %3\n"
        "isb\n"
        "vmov.f32 s0, #2.0\n" /* the thread's FP context, on the process stack */
        "cpsie i\n"
        "isb\n"
        "mrs %0, control\n"
        "vmov %1, s0\n"
        "msr control, %4\n" /* back to the main stack, FP context closed */
        "isb\n"
        : "=&r"(control_after), "=&r"(s0_after)
        : "r"(top), "r"(CONTROL_SPSEL), "r"(0u)
        : "s0", "memory");
    record(irq8_handler_entry.exc_return);
    record(top - irq8_handler_entry.psp);
    record(control_after);
    record(s0_after);
    return 0;
}
