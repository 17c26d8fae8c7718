/* UDF while the usage fault is disabled escalates to HardFault with HFSR.FORCED. Records in the
   HardFault handler: IPSR, CFSR, HFSR; then ends. */
#include "core.h"

void hard_fault_handler(void) {
    record(read_ipsr());
    record(CFSR);
    record(HFSR);
    results_done();
}

int main(void) {
    __asm volatile("udf #1" : : : "memory");
    record(0xBAD); /* not reached */
    return 0;
}
