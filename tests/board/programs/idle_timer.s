@ Timer 0 in up mode with a period of 1000 cycles; its CCR0 handler counts and acknowledges.
@ main idles, so the board should jump from one interrupt to the next.
    .include "common.inc"

    variable count, 4

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    ldr r1, =0x40000000
    movw r2, #999
    strh r2, [r1, #0x12]    @ CCR0
    movs r2, #0x10
    strh r2, [r1, #0x02]    @ CC0 control: interrupt enable
    movw r2, #0x0214
    strh r2, [r1]           @ CTL: peripheral clock, up mode, clear
    ldr r1, =0xE000E100
    movs r2, #0x100
    str r2, [r1]            @ IRQ 8
    .global idle
idle:
    b .

    .global irq8_handler
    .type irq8_handler, %function
    .thumb_func
irq8_handler:
    ldr r1, =count
    ldr r2, [r1]
    adds r2, #1
    str r2, [r1]
    ldr r1, =0x40000002
    movs r2, #0x10
    strh r2, [r1]           @ acknowledge: clear CC0 flag
    bx lr
