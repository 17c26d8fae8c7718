/* Integer division by zero gives 0 until CCR.DIV_0_TRP is set, then a DIVBYZERO usage fault.
   Records: the quotient without the trap, then in the usage fault handler IPSR and CFSR. */
#include "core.h"

static uint32_t divide(uint32_t a, uint32_t b) {
    uint32_t q;
    __asm volatile("udiv %0, %1, %2" : "=r"(q) : "r"(a), "r"(b));
    return q;
}

void usage_fault_handler(void) {
    record(read_ipsr());
    record(CFSR);
    results_done();
}

int main(void) {
    volatile uint32_t zero = 0;
    record(divide(10u, zero));
    SHCSR = SHCSR_USGFAULTENA;
    CCR = CCR | CCR_DIV_0_TRP;
    barrier();
    record(divide(10u, zero));
    record(0xBAD); /* not reached */
    return 0;
}
