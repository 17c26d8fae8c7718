/* UDF with the usage fault enabled enters exception 6 with UNDEFINSTR in CFSR and the UDF's
   address in the frame; the handler skips it and the program goes on. Records: IPSR, CFSR,
   SHCSR's USGFAULTACT in the handler, whether the stacked PC is the UDF, CFSR after clearing,
   and a word from after the return. */
#include "core.h"

#define FRAME_RETURN_ADDRESS 6
#define THUMB_UDF_SIZE 2u

extern const char the_udf[];
static uint32_t ipsr, cfsr, active, at_udf;

HANDLER_WITH_ENTRY(usage_fault_handler, usage_fault_body)
void usage_fault_body(void) {
    volatile uint32_t* frame = (volatile uint32_t*)usage_fault_handler_entry.msp;
    ipsr = read_ipsr();
    cfsr = CFSR;
    active = SHCSR & SHCSR_USGFAULTACT;
    at_udf = frame[FRAME_RETURN_ADDRESS] == (uint32_t)the_udf;
    CFSR = cfsr; /* write-one-to-clear */
    frame[FRAME_RETURN_ADDRESS] += THUMB_UDF_SIZE;
}

int main(void) {
    SHCSR = SHCSR_USGFAULTENA;
    barrier();
    __asm volatile(".global the_udf\n the_udf: udf #7" : : : "memory");
    record(ipsr);
    record(cfsr);
    record(active);
    record(at_udf);
    record(CFSR);
    record(0xA11u);
    return 0;
}
