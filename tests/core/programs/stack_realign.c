/* An interrupt taken while SP is 4 modulo 8: the frame is placed 8-byte aligned (STKALIGN is set
   at reset), xPSR bit 9 in the frame says so, and the return restores the unaligned SP.
   Records: SP before the entry modulo 8, the space the entry took below it,
   the frame's xPSR bit 9, and SP after the return minus SP before. */
#include "core.h"

#define FRAME_XPSR 7
#define XPSR_REALIGNED (1u << 9)

HANDLER_WITH_ENTRY(irq0_handler, irq0_body)
void irq0_body(void) {}

int main(void) {
    uint32_t before, after;
    disable_irq();
    pend_irq(0);
    __asm volatile(
        "sub sp, #4\n"
        "mov %0, sp\n"
        "cpsie i\n"
        "isb\n"
        "mov %1, sp\n"
        "add sp, #4\n"
        : "=&r"(before), "=&r"(after)
        :
        : "memory");
    const volatile uint32_t* frame = (const volatile uint32_t*)irq0_handler_entry.msp;
    record(before % 8u);
    record(before - irq0_handler_entry.msp);
    record(frame[FRAME_XPSR] & XPSR_REALIGNED);
    record(after - before);
    return 0;
}
