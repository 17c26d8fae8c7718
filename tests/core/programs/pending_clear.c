/* A pending interrupt cleared through ICPR before it is unmasked never runs; set-pending and
   clear-pending read back the pending bits. Records: ISPR after pending IRQs 6 and 7, ICPR as
   read, ISPR after clearing IRQ 6, runs of IRQ 6 and of IRQ 7 after unmasking. */
#include "core.h"

static uint32_t runs6, runs7;

void irq6_handler(void) {
    runs6++;
}
void irq7_handler(void) {
    runs7++;
}

int main(void) {
    disable_irq();
    pend_irq(6);
    pend_irq(7);
    record(NVIC_ISPR0);
    record(NVIC_ICPR0);
    NVIC_ICPR0 = 1u << 6;
    barrier();
    record(NVIC_ISPR0);
    enable_irq();
    record(runs6);
    record(runs7);
    return 0;
}
