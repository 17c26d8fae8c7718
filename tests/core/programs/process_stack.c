/* Thread mode on the process stack (CONTROL.SPSEL): an interrupt stacks its frame on PSP,
   runs the handler on MSP with EXC_RETURN 0xFFFFFFFD, and returns to the process stack.
   Records: EXC_RETURN, CONTROL in the handler, PSP before the entry minus PSP at entry, MSP at
   entry minus MSP before, the frame's R0 (from PSP), CONTROL after the return, and SP minus
   PSP after the return. */
#include "core.h"

#define PROCESS_STACK_WORDS 64
#define CONTROL_SPSEL (1u << 1)
#define FRAME_R0 0

static uint64_t process_stack[PROCESS_STACK_WORDS / 2]; /* 8-byte aligned */
static uint32_t handler_control;

HANDLER_WITH_ENTRY(irq8_handler, irq8_body)
void irq8_body(void) {
    handler_control = read_control();
}

int main(void) {
    const uint32_t top = (uint32_t)&process_stack[PROCESS_STACK_WORDS / 2];
    const uint32_t msp_before = read_msp();
    uint32_t sp_after, psp_after, control_after;
    __asm volatile(
        "msr psp, %0\n"
        "msr control, %1\n"
        "isb\n"
        :
        : "r"(top), "r"(CONTROL_SPSEL)
        : "memory");
    disable_irq();
    pend_irq(8);
    register uint32_t r0 __asm("r0") = 0xC0DEu;
    __asm volatile(
        "cpsie i\n"
        "isb\n"
        "mov %0, sp\n"
        "mrs %1, psp\n"
        "mrs %2, control\n"
        "msr control, %4\n" /* back to the main stack for the C code below */
        "isb\n"
        : "=&r"(sp_after), "=&r"(psp_after), "=&r"(control_after), "+r"(r0)
        : "r"(0u)
        : "memory");
    record(irq8_handler_entry.exc_return);
    record(handler_control);
    record(top - irq8_handler_entry.psp);
    record(msp_before - irq8_handler_entry.msp);
    record(((const uint32_t*)irq8_handler_entry.psp)[FRAME_R0]);
    record(control_after);
    record(sp_after - psp_after);
    return 0;
}
