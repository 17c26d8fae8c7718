/* An exception return clears FAULTMASK (every return but the NMI's): a handler that sets it and
   pends a second interrupt leaves it set only until it returns, and the second one is
   tail-chained at once. Records: FAULTMASK in the first handler after CPSID F, the second
   handler's runs seen there, FAULTMASK in the second handler, then in thread mode its runs and
   FAULTMASK. */
#include "core.h"

static uint32_t second_runs;

static uint32_t read_faultmask(void) {
    uint32_t v;
    __asm volatile("mrs %0, faultmask" : "=r"(v));
    return v;
}

void irq2_handler(void) {
    record(read_faultmask());
    second_runs++;
}

void irq1_handler(void) {
    __asm volatile("cpsid f" : : : "memory");
    record(read_faultmask());
    pend_irq(2);
    record(second_runs);
}

int main(void) {
    pend_irq(1);
    record(second_runs);
    record(read_faultmask());
    return 0;
}
