/* The system timer: its reload register keeps 24 bits, a write to the current value clears it
   and COUNTFLAG, and an enabled timer with TICKINT raises exception 15; reading CSR clears
   COUNTFLAG. Records: RVR after writing all ones, CVR after a write, CSR after setting
   CLKSOURCE, the handler's IPSR and EXC_RETURN, COUNTFLAG on the read after the one that found
   it set, then CALIB (the device's choice). */
#include "core.h"

#define SHORT_RELOAD 0xFFu
/* QEMU's timer follows the host's clock: a wrap must take far longer than two reads in a row
   can, or COUNTFLAG may be set again between them. Yet the whole program must end before the
   board's watchdog, which runs from reset, resets it after 2^15 cycles. */
#define COUNTFLAG_RELOAD 0x3FFFu

static volatile uint32_t runs;

HANDLER_WITH_ENTRY(systick_handler, systick_body)
void systick_body(void) {
    runs++;
    if (runs == 1u) SYST_CSR = SYST_CSR_CLKSOURCE | SYST_CSR_ENABLE; /* no more interrupts */
}

int main(void) {
    SYST_RVR = 0xFFFFFFFFu;
    record(SYST_RVR);
    SYST_CVR = 0x1234u;
    record(SYST_CVR);
    SYST_CSR = SYST_CSR_CLKSOURCE;
    record(SYST_CSR);
    SYST_RVR = SHORT_RELOAD;
    SYST_CVR = 0;
    SYST_CSR = SYST_CSR_CLKSOURCE | SYST_CSR_TICKINT | SYST_CSR_ENABLE;
    while (runs == 0u) {
    }
    record(systick_handler_entry.ipsr);
    record(systick_handler_entry.exc_return);
    SYST_CSR = 0;
    SYST_RVR = COUNTFLAG_RELOAD;
    SYST_CVR = 0;
    SYST_CSR = SYST_CSR_CLKSOURCE | SYST_CSR_ENABLE;
    while ((SYST_CSR & SYST_CSR_COUNTFLAG) == 0u) {
    }
    record(SYST_CSR & SYST_CSR_COUNTFLAG); /* the read above cleared it */
    SYST_CSR = 0;
    record(SYST_CALIB);
    return 0;
}
