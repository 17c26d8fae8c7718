@ Every access width and multi-word transfer once, each at a register of its own width; the test
@ compares the access log with the labelled instructions.
    .include "common.inc"

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    ldr r0, =0x40004C00     @ port 1 input (8-bit)
    ldr r1, =0x40000000     @ timer 0 (16-bit registers)
    ldr r2, =0xE000E100     @ NVIC ISER0 (32-bit)
    movs r3, #0x5A
    .global access_strb
access_strb:
    strb r3, [r0, #3]       @ port 2 output
    .global access_ldrb
access_ldrb:
    ldrb r4, [r0, #3]
    movw r3, #0x1234
    .global access_strh
access_strh:
    strh r3, [r1, #0x14]    @ timer 0 CCR1
    .global access_ldrh
access_ldrh:
    ldrh r4, [r1, #0x14]
    movs r3, #0x41          @ IRQ 0 and IRQ 6
    .global access_str
access_str:
    str r3, [r2]
    movs r3, #1
    movs r4, #2
    .global access_strd
access_strd:
    strd r3, r4, [r2]       @ ISER0, ISER1
    .global access_ldrd
access_ldrd:
    ldrd r5, r6, [r2]
    .global access_ldm
access_ldm:
    ldm r2, {r5, r6}
    .global idle
idle:
    b .
