/*
 * Stores recorded words in call order in a fixed array.
 */
#include "core.h"

volatile uint32_t results[RESULT_SLOTS];
volatile uint32_t results_count;
volatile uint32_t results_unexpected;

void record(uint32_t value) {
    const uint32_t slot = results_count;
    if (slot < RESULT_SLOTS) results[slot] = value;
    /* Counts dropped values too, so overflow shows. */
    results_count = slot + 1;
}
