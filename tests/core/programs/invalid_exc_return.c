/* A handler that returns to handler mode while no other exception is active (EXC_RETURN
   0xFFFFFFF1 from the only active one) makes an INVPC usage fault, escalated to HardFault while
   the usage fault is disabled. Records in the HardFault handler: IPSR, CFSR, HFSR; then ends. */
#include "core.h"

#define EXC_RETURN_HANDLER_MSP 0xFFFFFFF1u

__attribute__((naked)) void irq0_handler(void) {
    __asm volatile("bx %0" : : "r"(EXC_RETURN_HANDLER_MSP));
}

void hard_fault_handler(void) {
    record(read_ipsr());
    record(CFSR);
    record(HFSR);
    results_done();
}

int main(void) {
    pend_irq(0);
    record(0xBAD); /* not reached */
    return 0;
}
