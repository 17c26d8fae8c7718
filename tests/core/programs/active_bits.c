/* While a handler runs its IRQ is active and no longer pending; after the return nothing is
   active. Records: in the handler IABR, ISPR and ISER; after the return IABR and ISPR. */
#include "core.h"

void irq9_handler(void) {
    record(NVIC_IABR0);
    record(NVIC_ISPR0);
    record(NVIC_ISER0);
}

int main(void) {
    pend_irq(9);
    record(NVIC_IABR0);
    record(NVIC_ISPR0);
    return 0;
}
