/* CONTROL as a program reads it around floating-point use: FPCA set by the first FP
   instruction, cleared at exception entry, restored by the return; its other bits (beyond
   nPRIV, SPSEL and FPCA) read as zero on this architecture. Records: CONTROL before any FP
   instruction, after one, in a handler before and after its first FP instruction, and after
   the return. */
#include "core.h"

static uint32_t at_entry, after_handler_fp;

void irq13_handler(void) {
    at_entry = read_control();
    __asm volatile("vmov.f32 s1, #1.0" : : : "s1");
    after_handler_fp = read_control();
}

int main(void) {
    CPACR = CPACR_CP10_CP11_FULL;
    barrier();
    record(read_control());
    __asm volatile("vmov.f32 s0, #2.0" : : : "s0");
    record(read_control());
    pend_irq(13);
    record(at_entry);
    record(after_handler_fp);
    record(read_control());
    return 0;
}
