/* NMIPENDSET enters the NMI (exception 2) even while PRIMASK and FAULTMASK are set. Records: the
   handler's IPSR and EXC_RETURN and its runs, read while both masks are still set. */
#include "core.h"

static uint32_t runs;

HANDLER_WITH_ENTRY(nmi_handler, nmi_body)
void nmi_body(void) {
    runs++;
}

int main(void) {
    __asm volatile("cpsid i\n cpsid f" : : : "memory");
    ICSR = ICSR_NMIPENDSET;
    barrier();
    record(runs);
    record(nmi_handler_entry.ipsr);
    record(nmi_handler_entry.exc_return);
    __asm volatile("cpsie f\n cpsie i" : : : "memory");
    return 0;
}
