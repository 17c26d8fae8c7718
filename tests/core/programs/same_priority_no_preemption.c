/* An interrupt pended by a handler of the same priority waits for that handler's return and is
   then tail-chained. Records: in IRQ 11's handler the runs of IRQ 12 just after pending it and
   the pending bits, then IRQ 12's IPSR and EXC_RETURN, then the order of the handlers' ends. */
#include "core.h"

static uint32_t runs12;
static uint32_t order;

void irq11_handler(void) {
    pend_irq(12);
    record(runs12);
    record(NVIC_ISPR0);
    order = order * 16u + 11u;
}

HANDLER_WITH_ENTRY(irq12_handler, irq12_body)
void irq12_body(void) {
    runs12++;
    order = order * 16u + 12u;
}

int main(void) {
    pend_irq(11);
    record(irq12_handler_entry.ipsr);
    record(irq12_handler_entry.exc_return);
    record(order);
    return 0;
}
