/* SEV sets the event register, so the next WFE returns at once and clears it. Records a word
   after SEV and WFE. */
#include "core.h"

int main(void) {
    __asm volatile("sev\n wfe" : : : "memory");
    record(0xE7u);
    return 0;
}
