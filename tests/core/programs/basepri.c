/* BASEPRI holds off interrupts whose priority is the same or lower (a number as high or higher)
   and lets more urgent ones in; BASEPRI_MAX only ever raises the masking. Records: BASEPRI as
   read after writing 0x40, runs of IRQ 3 (0x40) and IRQ 4 (0x20) while masked, runs after
   BASEPRI = 0, then BASEPRI after BASEPRI_MAX writes of 0x80 (ignored: less masking), 0x20
   (taken) and 0 (ignored). */
#include "core.h"

static uint32_t runs3, runs4;

void irq3_handler(void) {
    runs3++;
}
void irq4_handler(void) {
    runs4++;
}

int main(void) {
    NVIC_IPR(3) = 0x40u;
    NVIC_IPR(4) = 0x20u;
    write_basepri(0x40u);
    record(read_basepri());
    pend_irq(3);
    pend_irq(4);
    record(runs3);
    record(runs4);
    write_basepri(0);
    record(runs3);
    write_basepri(0x40u);
    write_basepri_max(0x80u);
    record(read_basepri());
    write_basepri_max(0x20u);
    record(read_basepri());
    write_basepri_max(0);
    record(read_basepri());
    write_basepri(0);
    return 0;
}
