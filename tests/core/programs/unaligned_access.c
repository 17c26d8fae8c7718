/* An unaligned word load works until CCR.UNALIGN_TRP is set, then it is an UNALIGNED usage
   fault. Records: the loaded word, then in the usage fault handler IPSR and CFSR. */
#include "core.h"

static uint8_t bytes[8] __attribute__((aligned(4))) = {1, 2, 3, 4, 5, 6, 7, 8};

static uint32_t load(const void* at) {
    uint32_t v;
    __asm volatile("ldr %0, [%1]" : "=r"(v) : "r"(at) : "memory");
    return v;
}

void usage_fault_handler(void) {
    record(read_ipsr());
    record(CFSR);
    results_done();
}

int main(void) {
    record(load(&bytes[1]));
    SHCSR = SHCSR_USGFAULTENA;
    CCR = CCR | CCR_UNALIGN_TRP;
    barrier();
    record(load(&bytes[1]));
    record(0xBAD); /* not reached */
    return 0;
}
