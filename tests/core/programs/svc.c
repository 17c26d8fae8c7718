/* SVC enters exception 11 with the caller's R0 in the frame; the handler finds the immediate
   in the instruction before the return address and returns a value through the frame's R0.
   Records: IPSR, EXC_RETURN, the immediate, the R0 the handler saw, the R0 after the return. */
#include "core.h"

#define FRAME_R0 0
#define FRAME_RETURN_ADDRESS 6

static uint32_t immediate, argument;

HANDLER_WITH_ENTRY(svc_handler, svc_body)
void svc_body(void) {
    volatile uint32_t* frame = (volatile uint32_t*)svc_handler_entry.msp;
    const uint32_t return_address = frame[FRAME_RETURN_ADDRESS];
    immediate = *(const volatile uint8_t*)(return_address - 2u); /* SVC's low byte */
    argument = frame[FRAME_R0];
    frame[FRAME_R0] = argument + 0x100u;
}

int main(void) {
    register uint32_t r0 __asm("r0") = 0x5Au;
    __asm volatile("svc #0x2A" : "+r"(r0) : : "memory");
    record(svc_handler_entry.ipsr);
    record(svc_handler_entry.exc_return);
    record(immediate);
    record(argument);
    record(r0);
    return 0;
}
