/* VTOR moves the vector table: a copy in RAM with IRQ 0's entry replaced sends IRQ 0 to the new
   handler. Records: VTOR at reset, VTOR after the write, which handler ran. */
#include "core.h"

#define VECTORS 48
#define IRQ0_VECTOR 16

extern const uint32_t vector_table[VECTORS]; /* the table in flash, in start.s */
static uint32_t ram_table[VECTORS] __attribute__((aligned(256)));
static uint32_t ran;

void irq0_handler(void) {
    ran = 1u;
}
static void relocated_irq0_handler(void) {
    ran = 2u;
}

int main(void) {
    record(VTOR);
    for (unsigned i = 0; i < VECTORS; ++i) ram_table[i] = vector_table[i];
    ram_table[IRQ0_VECTOR] = (uint32_t)relocated_irq0_handler;
    VTOR = (uint32_t)ram_table;
    barrier();
    record(VTOR == (uint32_t)ram_table);
    pend_irq(0);
    record(ran);
    VTOR = 0;
    barrier();
    return 0;
}
