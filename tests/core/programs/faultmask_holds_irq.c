/* FAULTMASK holds a priority-0 interrupt off just as PRIMASK does, and CPSIE F lets it in.
   Records: runs while masked, FAULTMASK as read, runs after CPSIE F and an ISB, FAULTMASK. */
#include "core.h"

static uint32_t runs;

void irq2_handler(void) {
    runs++;
}

static uint32_t read_faultmask(void) {
    uint32_t v;
    __asm volatile("mrs %0, faultmask" : "=r"(v));
    return v;
}

int main(void) {
    __asm volatile("cpsid f" : : : "memory");
    pend_irq(2);
    record(runs);
    record(read_faultmask());
    __asm volatile("cpsie f\n isb" : : : "memory");
    record(runs);
    record(read_faultmask());
    return 0;
}
