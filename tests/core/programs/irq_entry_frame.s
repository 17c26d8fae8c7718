@ Interrupt entry and return from thread mode on the main stack: IRQ 0 at priority 0, pending
@ behind PRIMASK and taken when CPSIE lowers the mask. Records, in order: IPSR, EXC_RETURN and
@ CONTROL at entry, the frame's size (SP before entry minus SP at entry), the eight frame words
@ (R0-R3, R12, LR, return address, xPSR), then after the return R0-R3, R12, LR, the flags and
@ SP minus SP before entry.
    .syntax unified
    .cpu cortex-m4
    .thumb

    .equ NVIC_ISER0, 0xE000E100
    .equ NVIC_ISPR0, 0xE000E200
    .equ FRAME_WORDS, 8

    .bss
    .align 2
entry: .space 4 * 4                 @ msp, ipsr, control, exc_return
frame: .space 4 * FRAME_WORDS
after: .space 4 * 7                 @ r0-r3, r12, lr, apsr
sp_before: .space 4

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    push {r3-r7, lr}         @ six words: SP stays 8-byte aligned
    cpsid i
    ldr r1, =NVIC_ISER0
    movs r2, #1
    str r2, [r1]
    ldr r1, =NVIC_ISPR0
    str r2, [r1]
    dsb
    isb
    ldr r4, =sp_before
    str sp, [r4]
    ldr r0, =0x10101010
    ldr r1, =0x11111111
    ldr r2, =0x12121212
    ldr r3, =0x13131313
    ldr r12, =0x1C1C1C1C
    ldr lr, =0x1E1E1E1F
    movs r5, #0
    cmp r5, #0              @ Z and C set, N and V clear: the handler changes them
    cpsie i
    .global irq_taken_here
irq_taken_here:
    isb
    ldr r5, =after
    stm r5!, {r0-r3, r12, lr}
    mrs r0, apsr
    str r0, [r5]

    ldr r4, =entry          @ record everything in the order the header lists
    ldr r0, [r4, #4]
    bl record
    ldr r0, [r4, #12]
    bl record
    ldr r0, [r4, #8]
    bl record
    ldr r5, =sp_before
    ldr r0, [r5]
    ldr r1, [r4]
    subs r0, r0, r1
    bl record
    ldr r4, =frame
    movs r6, #FRAME_WORDS + 7
1:  ldr r0, [r4], #4        @ frame, then `after`, which follows it
    bl record
    subs r6, #1
    bne 1b
    mov r0, sp
    ldr r1, =sp_before
    ldr r1, [r1]
    subs r0, r0, r1
    bl record
    pop {r3-r7, pc}

    .global irq0_handler
    .type irq0_handler, %function
    .thumb_func
irq0_handler:
    ldr r12, =entry
    mrs r0, msp
    mrs r1, ipsr
    mrs r2, control
    stm r12, {r0-r2, lr}
    ldr r12, =frame         @ copy the frame the hardware stacked at MSP
    ldm r0!, {r1-r3}
    stm r12!, {r1-r3}
    ldm r0!, {r1-r3}
    stm r12!, {r1-r3}
    ldm r0!, {r1-r2}
    stm r12!, {r1-r2}
    movs r0, #1             @ clobber what the frame must restore, flags included
    movs r1, #0
    subs r1, r1, r0         @ N set, Z, C, V clear
    mov r2, r0
    mov r3, r0
    mov r12, r0
    bx lr
