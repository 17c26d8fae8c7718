/* ICSR shows the active exception, the most urgent pending one, whether an interrupt is pending
   and whether the active one is the only one. Records: ICSR in thread mode with nothing
   pending, in thread mode with IRQ 5 pending behind PRIMASK, and in IRQ 4's handler with IRQ 6
   pending behind it (same priority). */
#include "core.h"

static uint32_t in_handler;

void irq4_handler(void) {
    pend_irq(6);
    in_handler = ICSR;
}
void irq5_handler(void) {}
void irq6_handler(void) {}

int main(void) {
    record(ICSR);
    disable_irq();
    pend_irq(5);
    record(ICSR);
    NVIC_ICPR0 = 1u << 5;
    enable_irq();
    pend_irq(4);
    record(in_handler);
    return 0;
}
