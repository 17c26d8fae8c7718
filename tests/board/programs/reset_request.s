@ Counts its starts in RAM that the start-up leaves alone (a system reset keeps RAM), starts
@ timer 0 so that a reset of the peripherals shows, and on its first start asks for a system
@ reset through AIRCR.SYSRESETREQ; on its second it idles.
    .include "common.inc"

    .section .noinit, "aw", %nobits
    .align 2
    .global starts
    .type starts, %object
    .size starts, 4
starts: .space 4

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    ldr r1, =starts
    ldr r2, [r1]
    adds r2, #1
    str r2, [r1]
    ldr r3, =0x40000000
    movw r0, #0x0224
    strh r0, [r3]           @ timer 0 CTL: peripheral clock, continuous mode, clear
    cmp r2, #1
    bne idle
    ldr r3, =0xE000ED0C
    ldr r0, =0x05FA0004
    str r0, [r3]            @ AIRCR: VECTKEY, SYSRESETREQ
    .global after_request
after_request:
    b .
    .global idle
idle:
    b .
