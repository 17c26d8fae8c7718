@ Interrupt entry with an active floating-point context: EXC_RETURN 0xFFFFFFE9, the extended
@ frame (R0-R3, R12, LR, return address, xPSR, S0-S15, FPSCR, a reserved word), and S0-S15 and
@ FPSCR restored by the return although the handler changed them. The handler runs an FP
@ instruction before it reads the frame: a model that stacks the FP registers lazily writes them
@ then. Records: EXC_RETURN, the frame's size, frame words 8-25 (S0-S15, FPSCR, the reserved
@ word), then after the return S0-S15 and FPSCR.
    .syntax unified
    .cpu cortex-m4
    .fpu fpv4-sp-d16
    .thumb

    .equ NVIC_ISER0, 0xE000E100
    .equ NVIC_ISPR0, 0xE000E200
    .equ CPACR, 0xE000ED88
    .equ CP10_CP11_FULL, 0x00F00000
    .equ EXTENDED_FRAME_WORDS, 26
    .equ FP_SLOTS, 18               @ S0-S15, FPSCR, the reserved word
    .equ FPSCR_VALUE, 0x04000000    @ AHP: visible, changes nothing the program computes

    .bss
    .align 3
entry: .space 4 * 2                 @ msp, exc_return
sp_before: .space 4
frame_fp: .space 4 * FP_SLOTS
after_fp: .space 4 * 17             @ S0-S15, FPSCR

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    push {r4-r7, r8, lr}
    ldr r1, =CPACR
    ldr r2, =CP10_CP11_FULL
    str r2, [r1]
    dsb
    isb
    movs r0, #1                     @ S_n = n + 1, as floats
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
    vmov s\n, r0
    vcvt.f32.u32 s\n, s\n
    adds r0, #1
    .endr
    ldr r0, =FPSCR_VALUE
    vmsr fpscr, r0
    cpsid i
    ldr r1, =NVIC_ISER0
    movs r2, #1 << 1
    str r2, [r1]
    ldr r1, =NVIC_ISPR0
    str r2, [r1]
    dsb
    isb
    ldr r1, =sp_before
    str sp, [r1]
    cpsie i
    isb
    ldr r1, =after_fp
    vstm r1!, {s0-s15}
    vmrs r0, fpscr
    str r0, [r1]

    ldr r4, =entry
    ldr r0, [r4, #4]
    bl record
    ldr r0, =sp_before
    ldr r0, [r0]
    ldr r1, [r4]
    subs r0, r0, r1
    bl record
    ldr r4, =frame_fp
    movs r5, #FP_SLOTS + 17         @ frame_fp, then after_fp
1:  ldr r0, [r4], #4
    bl record
    subs r5, #1
    bne 1b
    pop {r4-r7, r8, pc}

    .global irq1_handler
    .type irq1_handler, %function
    .thumb_func
irq1_handler:
    ldr r12, =entry
    mrs r0, msp
    stm r12, {r0, lr}
    movs r1, #0
    vmov s0, r1                     @ the handler's first FP instruction
    .irp n, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
    vmov s\n, r1
    .endr
    vmsr fpscr, r1
    adds r0, #4 * 8                 @ the FP part of the frame
    ldr r12, =frame_fp
    movs r2, #FP_SLOTS
1:  ldr r3, [r0], #4
    str r3, [r12], #4
    subs r2, #1
    bne 1b
    bx lr
