/* The identification registers software reads: CPUID, the twelve processor and memory feature
   words from ID_PFR0 to ID_ISAR4, and the FP unit's MVFR0 and MVFR1. Records them in that order. */
#include "core.h"

#define FEATURE_WORDS 12

int main(void) {
    record(CPUID);
    const volatile uint32_t* feature = &ID_PFR0;
    for (unsigned i = 0; i < FEATURE_WORDS; ++i) record(feature[i]);
    record(MVFR0);
    record(MVFR1);
    return 0;
}
