/* System control registers as reset leaves them. Records: ICSR, VTOR, AIRCR, SCR, CCR, SHPR1-3,
   SHCSR, CFSR, HFSR, CPACR, FPCCR, FPDSCR, SysTick CSR and RVR. */
#include "core.h"

int main(void) {
    record(ICSR);
    record(VTOR);
    record(AIRCR);
    record(SCR);
    record(CCR);
    record(REG32(0xE000ED18u)); /* SHPR1 */
    record(REG32(0xE000ED1Cu)); /* SHPR2 */
    record(REG32(0xE000ED20u)); /* SHPR3 */
    record(SHCSR);
    record(CFSR);
    record(HFSR);
    record(CPACR);
    record(FPCCR);
    record(FPDSCR);
    record(SYST_CSR);
    record(SYST_RVR);
    return 0;
}
