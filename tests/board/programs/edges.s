@ Counts rising edges on port 4 pin 4 in its port interrupt (IRQ 38), and copies port 1's input to
@ `record_input` on every edge; port 1 pin 4 has its pull-up on. `host_value` is written by the
@ test at a given time; each edge copies it to `seen_value`.
    .include "common.inc"

    .equ port1_output, 0x40004C02
    .equ port1_pull_enable, 0x40004C06
    .equ port1_input, 0x40004C00
    .equ port4_direction, 0x40004C25
    .equ port4_edge_select, 0x40004C39
    .equ port4_interrupt_enable, 0x40004C3B
    .equ port4_interrupt_flag, 0x40004C3D

    variable edges, 4
    variable record_input, 4
    variable host_value, 4
    variable seen_value, 4

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    movs r2, #0x10
    ldr r1, =port1_output
    strb r2, [r1]
    ldr r1, =port1_pull_enable
    strb r2, [r1]           @ port 1 pin 4 pulled up
    movs r3, #0
    ldr r1, =port4_direction
    strb r3, [r1]
    ldr r1, =port4_edge_select
    strb r3, [r1]           @ rising edges
    ldr r1, =port4_interrupt_flag
    strb r3, [r1]
    ldr r1, =port4_interrupt_enable
    strb r2, [r1]
    ldr r1, =0xE000E104
    movs r2, #0x40          @ IRQ 38
    str r2, [r1]
    .global idle
idle:
    b .

    .global irq38_handler
    .type irq38_handler, %function
    .thumb_func
irq38_handler:
    ldr r1, =edges
    ldr r2, [r1]
    adds r2, #1
    str r2, [r1]
    ldr r1, =port1_input
    ldrb r2, [r1]
    ldr r1, =record_input
    str r2, [r1]
    ldr r1, =host_value
    ldr r2, [r1]
    ldr r1, =seen_value
    str r2, [r1]
    ldr r1, =port4_interrupt_flag
    movs r2, #0
    strb r2, [r1]           @ acknowledge last
    bx lr
