/* Pending interrupts of different priorities run most urgent first, whatever their numbers.
   Records: the order in which IRQs 0 (0xA0), 1 (0x20) and 2 (0x60) ran, one hex digit each. */
#include "core.h"

static uint32_t order;

void irq0_handler(void) {
    order = order * 16u + 0u + 8u;
}
void irq1_handler(void) {
    order = order * 16u + 1u + 8u;
}
void irq2_handler(void) {
    order = order * 16u + 2u + 8u;
}

int main(void) {
    NVIC_IPR(0) = 0xA0u;
    NVIC_IPR(1) = 0x20u;
    NVIC_IPR(2) = 0x60u;
    disable_irq();
    pend_irq(0);
    pend_irq(1);
    pend_irq(2);
    enable_irq();
    record(order);
    return 0;
}
