/* WFI returns when an interrupt is pending even while PRIMASK keeps it from being taken; the
   interrupt runs once unmasked. Records: runs after the WFI, then after unmasking. */
#include "core.h"

static uint32_t runs;

void irq10_handler(void) {
    runs++;
}

int main(void) {
    disable_irq();
    pend_irq(10);
    __asm volatile("wfi" : : : "memory");
    record(runs);
    enable_irq();
    record(runs);
    return 0;
}
