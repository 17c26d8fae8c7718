/* A handler's first FP instruction starts a context whose FPSCR comes from FPDSCR, not from the
   interrupted code. Records: FPDSCR as read after the write, FPSCR in the handler, FPSCR after
   the return (the caller's). */
#include "core.h"

#define FPSCR_AHP (1u << 26)
#define FPSCR_DN (1u << 25)
#define FPSCR_FZ (1u << 24)

static uint32_t in_handler;

static uint32_t read_fpscr(void) {
    uint32_t v;
    __asm volatile("vmrs %0, fpscr" : "=r"(v));
    return v;
}

void irq3_handler(void) {
    in_handler = read_fpscr();
}

int main(void) {
    CPACR = CPACR_CP10_CP11_FULL;
    barrier();
    FPDSCR = FPSCR_DN | FPSCR_FZ;
    record(FPDSCR);
    __asm volatile("vmsr fpscr, %0" : : "r"(FPSCR_AHP));
    pend_irq(3);
    record(in_handler);
    record(read_fpscr());
    return 0;
}
