/* Priority fields keep only the bits the device implements; the others read as zero. Records:
   IRQ 0's priority after writing 0xFF and after 0x20, then SVCall's, PendSV's and SysTick's
   after writing 0xFF. How many bits are implemented is the device's choice. */
#include "core.h"

int main(void) {
    NVIC_IPR(0) = 0xFFu;
    record(NVIC_IPR(0));
    NVIC_IPR(0) = 0x20u;
    record(NVIC_IPR(0));
    SHPR(EXCEPTION_SVCALL) = 0xFFu;
    SHPR(EXCEPTION_PENDSV) = 0xFFu;
    SHPR(EXCEPTION_SYSTICK) = 0xFFu;
    record(SHPR(EXCEPTION_SVCALL));
    record(SHPR(EXCEPTION_PENDSV));
    record(SHPR(EXCEPTION_SYSTICK));
    return 0;
}
