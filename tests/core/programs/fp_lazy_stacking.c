/* Lazy floating-point stacking (LSPEN, ASPEN set at reset): entry reserves the FP part of the
   frame, sets FPCCR.LSPACT and FPCAR to its S0 slot, and writes S0-S15 only when the handler
   runs its first FP instruction. The program fills the stack below SP with a pattern first, so
   an unwritten slot shows it. Records in the handler: FPCCR's LSPACT, FPCAR minus the frame
   address, the S0 slot before the handler's first FP instruction, then LSPACT and the S0 slot
   after it. */
#include "core.h"

#define FRAME_S0 8
#define PATTERN 0x5A5A5A5Au
#define PATTERN_WORDS 40

static uint32_t lspact_before, fpcar_offset, s0_before, lspact_after, s0_after;

HANDLER_WITH_ENTRY(irq2_handler, irq2_body)
void irq2_body(void) {
    const volatile uint32_t* frame = (const volatile uint32_t*)irq2_handler_entry.msp;
    lspact_before = FPCCR & FPCCR_LSPACT;
    fpcar_offset = FPCAR - irq2_handler_entry.msp;
    s0_before = frame[FRAME_S0];
    __asm volatile("vmov.f32 s2, #1.0" : : : "s2");
    lspact_after = FPCCR & FPCCR_LSPACT;
    s0_after = frame[FRAME_S0];
}

int main(void) {
    CPACR = CPACR_CP10_CP11_FULL;
    barrier();
    __asm volatile("vmov.f32 s0, #3.0" : : : "s0");
    volatile uint32_t* below = (volatile uint32_t*)read_msp() - PATTERN_WORDS;
    for (unsigned i = 0; i < PATTERN_WORDS; ++i) below[i] = PATTERN;
    pend_irq(2);
    record(lspact_before);
    record(fpcar_offset);
    record(s0_before);
    record(lspact_after);
    record(s0_after);
    return 0;
}
