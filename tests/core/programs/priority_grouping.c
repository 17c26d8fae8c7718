/* AIRCR's PRIGROUP splits priorities into a preempting group and a subpriority; only the group
   preempts. Writes without the key are ignored. Records: AIRCR after a keyless write and after
   a keyed PRIGROUP 5 write (bits 7:6 the group), whether IRQ 1 (0x00: same group as IRQ 0's
   0x20, better subpriority) preempted IRQ 0, then whether IRQ 2 (group 0 beats 0x40's group 1)
   preempted IRQ 3. */
#include "core.h"

#define PRIGROUP_GROUP_BITS_7_6 5u

static uint32_t order;
static void note(uint32_t event) {
    order = order * 16u + event;
}

void irq0_handler(void) {
    note(1);
    pend_irq(1);
    note(2);
}
void irq1_handler(void) {
    note(3);
}
void irq3_handler(void) {
    note(4);
    pend_irq(2);
    note(5);
}
void irq2_handler(void) {
    note(6);
}

int main(void) {
    AIRCR = PRIGROUP_GROUP_BITS_7_6 << AIRCR_PRIGROUP_SHIFT; /* no key: ignored */
    record(AIRCR);
    AIRCR = AIRCR_VECTKEY | PRIGROUP_GROUP_BITS_7_6 << AIRCR_PRIGROUP_SHIFT;
    record(AIRCR);
    NVIC_IPR(0) = 0x20u;
    NVIC_IPR(1) = 0x00u;
    NVIC_IPR(2) = 0x00u;
    NVIC_IPR(3) = 0x40u;
    pend_irq(0);
    record(order);
    order = 0;
    pend_irq(3);
    record(order);
    return 0;
}
