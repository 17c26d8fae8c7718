/* The SRAM bit-band alias: a word write sets or clears one bit of the aliased word, a word read
   gives that bit as 0 or 1. Records: the word after setting bits 0 and 31 through the alias, the
   alias reads of bits 31 and 1, the word after clearing bit 0 through the alias. */
#include "core.h"

static volatile uint32_t word = 0x00F00000u;

int main(void) {
    BITBAND_SRAM(&word, 0) = 1u;
    BITBAND_SRAM(&word, 31) = 1u;
    record(word);
    record(BITBAND_SRAM(&word, 31));
    record(BITBAND_SRAM(&word, 1));
    BITBAND_SRAM(&word, 0) = 0u;
    record(word);
    return 0;
}
