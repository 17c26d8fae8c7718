/* A write of an IRQ number to STIR pends that interrupt. Records: ISPR after a STIR write of 7
   behind PRIMASK, the runs of IRQ 7 after unmasking, and its handler's IPSR. */
#include "core.h"

static uint32_t runs, ipsr;

void irq7_handler(void) {
    runs++;
    ipsr = read_ipsr();
}

int main(void) {
    disable_irq();
    NVIC_ISER0 = 1u << 7;
    STIR = 7u;
    barrier();
    record(NVIC_ISPR0);
    enable_irq();
    record(runs);
    record(ipsr);
    return 0;
}
