/* Set-enable and clear-enable write ones and ignore zeros; both read the enable bits. Records:
   ISER after enabling IRQs 0, 10 and 31, ICER, ISER after a write of zeros to both, ISER after
   clearing IRQ 10, then after clearing all. */
#include "core.h"

int main(void) {
    NVIC_ISER0 = (1u << 0) | (1u << 10) | (1u << 31);
    record(NVIC_ISER0);
    record(NVIC_ICER0);
    NVIC_ISER0 = 0;
    NVIC_ICER0 = 0;
    record(NVIC_ISER0);
    NVIC_ICER0 = 1u << 10;
    record(NVIC_ISER0);
    NVIC_ICER0 = 0xFFFFFFFFu;
    record(NVIC_ISER0);
    return 0;
}
