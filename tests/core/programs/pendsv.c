/* PendSV is pended through ICSR and taken as exception 14; PENDSVCLR removes it. Records:
   ICSR's PENDSVSET bit while it waits behind PRIMASK, after PENDSVCLR, the handler's runs
   after a second PENDSVSET is unmasked, and its IPSR and EXC_RETURN. */
#include "core.h"

static uint32_t runs;

HANDLER_WITH_ENTRY(pendsv_handler, pendsv_body)
void pendsv_body(void) {
    runs++;
}

int main(void) {
    disable_irq();
    ICSR = ICSR_PENDSVSET;
    barrier();
    record(ICSR & ICSR_PENDSVSET);
    ICSR = ICSR_PENDSVCLR;
    barrier();
    record(ICSR & ICSR_PENDSVSET);
    enable_irq();
    disable_irq();
    ICSR = ICSR_PENDSVSET;
    enable_irq();
    record(runs);
    record(pendsv_handler_entry.ipsr);
    record(pendsv_handler_entry.exc_return);
    return 0;
}
