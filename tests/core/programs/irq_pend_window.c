/* IRQ 0 enabled and pended with interrupts unmasked is taken by the end of the DSB and ISB that
   follow the write: where inside that window is the model's choice, so the program records
   only whether the stacked return address lies in it. Records: the handler's IPSR and
   EXC_RETURN, 1 when the return address is inside the window, the handler's run count. */
#include "core.h"

#define FRAME_RETURN_ADDRESS 6

static uint32_t runs;

HANDLER_WITH_ENTRY(irq0_handler, irq0_body)
void irq0_body(void) {
    runs++;
}

extern const char pend_window_start[], pend_window_end[];

int main(void) {
    NVIC_ISER0 = 1u;
    __asm volatile(
        "str %0, [%1]\n"
        ".global pend_window_start\n"
        "pend_window_start:\n"
        "dsb\n"
        "isb\n"
        ".global pend_window_end\n"
        "pend_window_end:\n"
        :
        : "r"(1u), "r"(&NVIC_ISPR0)
        : "memory");
    const volatile uint32_t* frame = (const volatile uint32_t*)irq0_handler_entry.msp;
    const uint32_t returned_to = frame[FRAME_RETURN_ADDRESS];
    record(irq0_handler_entry.ipsr);
    record(irq0_handler_entry.exc_return);
    record(returned_to >= (uint32_t)pend_window_start && returned_to <= (uint32_t)pend_window_end);
    record(runs);
    return 0;
}
