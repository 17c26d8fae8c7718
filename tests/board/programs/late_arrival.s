@ Late arrival: IRQ 0 (priority 0x40) is pended by software while timer 0's CCR0 request, IRQ 8
@ (priority 0x20, more urgent), comes due `period` cycles after the timer starts. Handlers
@ append their IRQ number to `order`; IRQ 8's handler keeps its EXC_RETURN in `lr8` and stops
@ the timer.
    .include "common.inc"

    .equ ISER0, 0xE000E100
    .equ IPR0, 0xE000E400
    .equ TIMER0, 0x40000000
    .equ CTL, 0x00
    .equ CCTL0, 0x02
    .equ CCR0, 0x12
    .equ CTL_UP_CLEAR, 0x0214   @ peripheral clock, up mode, clear
    .equ CTL_STOP, 0x0204       @ peripheral clock, stopped, clear
    .equ CCIE, 0x10             @ CC0 interrupt enable (a write also clears the flag)

    variable order, 8
    variable count, 4
    variable lr8, 4

@ The timer's period, written by the test before the run (kept out of .bss).
    .section .noinit, "aw", %nobits
    .align 2
    .global period
    .type period, %object
    .size period, 4
period: .space 4

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    ldr r1, =IPR0
    movs r2, #0x40
    strb r2, [r1]           @ IRQ 0
    movs r2, #0x20
    strb r2, [r1, #8]       @ IRQ 8
    ldr r1, =ISER0
    movw r2, #0x101
    str r2, [r1]
    ldr r1, =TIMER0
    movs r2, #CCIE
    strh r2, [r1, #CCTL0]
    ldr r2, =period
    ldr r2, [r2]
    strh r2, [r1, #CCR0]
    ldr r3, =0xE000E200     @ ISPR0
    movs r4, #1
    movw r2, #CTL_UP_CLEAR
    strh r2, [r1, #CTL]     @ the timer starts
    .global pend
pend:
    str r4, [r3]            @ IRQ 0 pending
    .global idle
idle:
    b .

@ Appends r0 to `order`; clobbers r1-r2.
record:
    ldr r1, =count
    ldr r2, [r1]
    adds r2, #1
    str r2, [r1]
    ldr r1, =order - 1
    strb r0, [r1, r2]
    bx lr

    .global irq0_handler
    .type irq0_handler, %function
    .thumb_func
irq0_handler:
    push {lr}
    movs r0, #0
    cpsid i                 @ IRQ 8 must not preempt the read-modify-write of count
    bl record
    cpsie i
    pop {pc}

    .global irq8_handler
    .type irq8_handler, %function
    .thumb_func
irq8_handler:
    ldr r1, =lr8
    str lr, [r1]
    push {lr}
    movs r0, #8
    bl record
    ldr r1, =TIMER0
    movw r2, #CTL_STOP
    strh r2, [r1, #CTL]
    movs r2, #CCIE
    strh r2, [r1, #CCTL0]   @ the flag cleared: the request drops
    pop {pc}
    .ltorg
