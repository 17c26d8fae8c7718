@ Timer 0 channel 1 in reset/set mode on port 2 pin 4: a period of 100 cycles, high for
@ CCR1 + 1 = 25 of them. `compare` (written by the test) goes into CCR1 when `update` is 1.
    .include "common.inc"

    variable compare, 4
    variable update, 4

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    ldr r1, =0x40004C05     @ port2_direction
    movs r2, #0x10
    strb r2, [r1]
    ldr r1, =0x40004C0B     @ port2_select_0
    strb r2, [r1]
    ldr r1, =0x40000000
    movs r2, #99
    strh r2, [r1, #0x12]    @ CCR0
    movs r2, #24
    strh r2, [r1, #0x14]    @ CCR1
    movs r2, #0xE0
    strh r2, [r1, #0x04]    @ CC1 control: output mode 7
    movw r2, #0x0214
    strh r2, [r1]           @ CTL: peripheral clock, up mode, clear
    .global idle
idle:
    ldr r3, =update
    ldr r2, [r3]
    cmp r2, #1
    bne idle
    movs r2, #0
    str r2, [r3]
    ldr r3, =compare
    ldr r2, [r3]
    strh r2, [r1, #0x14]    @ CCR1
    b idle
