/* Exception entry and return clear the local exclusive monitor. Records the status of each
   store-exclusive (0 stored, 1 not): after its load-exclusive with nothing between; with an
   interrupt taken between; after CLREX; with no load-exclusive of its own after a handler that
   ran one on the same word (the return cleared it); then the word. */
#include "core.h"

static volatile uint32_t word;

static uint32_t load_exclusive(volatile uint32_t* address) {
    uint32_t value;
    __asm volatile("ldrex %0, [%1]" : "=r"(value) : "r"(address) : "memory");
    return value;
}

static uint32_t store_exclusive(volatile uint32_t* address, uint32_t value) {
    uint32_t status;
    __asm volatile("strex %0, %2, [%1]" : "=&r"(status) : "r"(address), "r"(value) : "memory");
    return status;
}

void irq3_handler(void) {}

void irq4_handler(void) {
    (void)load_exclusive(&word);
}

int main(void) {
    (void)load_exclusive(&word);
    record(store_exclusive(&word, 1));
    (void)load_exclusive(&word);
    pend_irq(3);
    record(store_exclusive(&word, 2));
    (void)load_exclusive(&word);
    __asm volatile("clrex" : : : "memory");
    record(store_exclusive(&word, 3));
    pend_irq(4);
    record(store_exclusive(&word, 4));
    record(word);
    return 0;
}
