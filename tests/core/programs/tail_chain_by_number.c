/* IRQs 5, 3 and 4 pended in that order behind PRIMASK, all at priority 0: once unmasked they run
   lowest number first, each tail-chained to the next without returning to thread mode.
   Records: the pending bits before unmasking, then per handler run its IPSR and EXC_RETURN,
   then the number of runs seen right after unmasking. */
#include "core.h"

static uint32_t runs;

#define NOTING_HANDLER(n)                               \
    HANDLER_WITH_ENTRY(irq##n##_handler, irq##n##_body) \
    void irq##n##_body(void) {                          \
        runs++;                                         \
        record(irq##n##_handler_entry.ipsr);            \
        record(irq##n##_handler_entry.exc_return);      \
    }
NOTING_HANDLER(3)
NOTING_HANDLER(4)
NOTING_HANDLER(5)

int main(void) {
    disable_irq();
    pend_irq(5);
    pend_irq(3);
    pend_irq(4);
    record(NVIC_ISPR0);
    enable_irq();
    record(runs);
    return 0;
}
