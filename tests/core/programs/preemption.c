/* A higher-priority interrupt pended inside a handler preempts it at once: the nested entry
   returns to handler mode (EXC_RETURN 0xFFFFFFF1) and the outer handler goes on afterwards.
   Records: the nested handler's IPSR and EXC_RETURN, IABR inside it, and the order of events
   (1 outer start, 2 nested, 3 outer end). */
#include "core.h"

#define PRIORITY_LOW 0x80u
#define PRIORITY_HIGH 0x40u

static uint32_t order;
static void note(uint32_t event) {
    order = order * 16u + event;
}

void irq0_handler(void) {
    note(1);
    pend_irq(1);
    note(3);
}

HANDLER_WITH_ENTRY(irq1_handler, irq1_body)
void irq1_body(void) {
    record(NVIC_IABR0);
    note(2);
}

int main(void) {
    NVIC_IPR(0) = PRIORITY_LOW;
    NVIC_IPR(1) = PRIORITY_HIGH;
    pend_irq(0);
    record(irq1_handler_entry.ipsr);
    record(irq1_handler_entry.exc_return);
    record(order);
    return 0;
}
