@ Instruction timing: each case is a stretch of code between the labels tN and tN_end whose
@ cycles a test works out by hand from the processor's timing table. main runs the case that
@ `selector` names; every case ends in the idle loop.
    .include "common.inc"

    .equ ISER0, 0xE000E100
    .equ ISPR0, 0xE000E200
    .equ CPACR, 0xE000ED88
    .equ FPCCR, 0xE000EF34
    .equ FPCCR_ASPEN_ONLY, 0x80000000   @ lazy stacking off

    variable buffer, 16

    main_selects_case
    .hword (t0 - cases) / 2
    .hword (t1 - cases) / 2
    .hword (t2 - cases) / 2
    .hword (t3 - cases) / 2
    .hword (t4 - cases) / 2
    .hword (t5 - cases) / 2
    .hword (t6 - cases) / 2
    .hword (t7_setup - cases) / 2
    .hword (t8 - cases) / 2
    .hword (t9 - cases) / 2
    .hword (t10_setup - cases) / 2
    .hword (t11_setup - cases) / 2
    .hword (t12_setup - cases) / 2
    .hword (t13_setup - cases) / 2
    .hword (t14_setup - cases) / 2

    .macro mark name
    .global \name
\name:
    .endm

@ 0: data processing, one cycle each.
    .balign 4
    mark t0
    movs r0, #1
    adds r0, #2
    lsls r0, r0, #1
    eor.w r0, r0, r0
    mark t0_end
    b idle

@ 1: loads: a lone load 2; back-to-back loads pipeline to 1.
    .balign 4
    mark t1
    ldr r1, =buffer
    nop
    ldr r2, [r1]
    ldr r3, [r1, #4]
    ldr r4, [r1, #8]
    mark t1_end
    b idle

@ 2: stores: a lone store 1, a store behind a store 2; a load behind a store does not pipeline.
    .balign 4
    mark t2
    ldr r1, =buffer
    nop
    str r2, [r1]
    str r3, [r1, #4]
    str r4, [r1, #8]
    ldr r5, [r1]
    mark t2_end
    b idle

@ 3: multiple transfers: 1 + N.
    .balign 4
    mark t3
    push {r4-r7}
    pop {r4-r7}
    ldr r1, =buffer
    stmia r1!, {r2, r3}
    subs r1, #8
    ldm r1, {r2, r3}
    ldrd r2, r3, [r1]
    mark t3_end
    b idle

@ 4: branches: not taken 1; taken 1 + P, P = 1 to a 16-bit or word-aligned target, 2 to a
@ 32-bit target that straddles a word.
    .balign 4
    .balign 4
    mark t4
    movs r0, #0             @ t4 + 0
    cmp r0, #1              @ + 2
    beq 1f                  @ + 4, not taken
    b.n 1f                  @ + 6, to a 32-bit target that straddles a word
    nop
1:  bne.w 2f                @ + 10, to a 16-bit target
    nop
2:  b.n 3f                  @ + 16, to a word-aligned 32-bit target
    nop
3:  add.w r0, r0, #1        @ + 20
    mark t4_end
    b idle

@ 5: a call and the return from it: BL 1 + 1; BX LR 1 + 2 (its target comes from a register).
    .balign 4
    mark t5
    bl leaf
    mark t5_end
    b idle
leaf:
    bx lr

@ 6: IT: folded behind a 16-bit instruction, 1 behind a 32-bit one; an instruction whose
@ condition fails still takes its cycle.
    .balign 4
    mark t6
    movs r0, #0
    cmp r0, #0
    ite ne
    movne r1, #1            @ skipped
    moveq r1, #2
    cmp.w r0, #0
    it eq
    moveq r1, #3
    mark t6_end
    b idle

@ 7: multiplies and divides; a divide takes 2 cycles, plus early termination on its operands.
t7_setup:
    movs r6, #0
    ldr r7, =0xFFFFFFFF
    .balign 4
    mark t7
    movs r0, #100
    movs r1, #7
    mul r2, r0, r1
    mla r3, r0, r1, r2
    umull r4, r5, r0, r1
    udiv r4, r0, r1         @ 100 / 7: a 5-bit quotient
    udiv r4, r0, r6         @ by 0
    udiv r4, r1, r0         @ 7 / 100: quotient 0
    movs r1, #1
    udiv r4, r7, r1         @ a 32-bit quotient
    mark t7_end
    b idle

@ 8: a call into a function that saves and restores its registers, popping the PC.
    .balign 4
    mark t8
    bl saver
    mark t8_end
    b idle
saver:
    push {r4, lr}
    pop {r4, pc}

@ 9: a table branch: 2 + P, its target read from memory.
    .balign 4
    mark t9
    movs r0, #1
    tbb [pc, r0]
table:
    .byte 0, (9f - table) / 2
9:  movs r0, #2
    mark t9_end
    b idle

@ 10: floating point, after the FPU is granted.
t10_setup:
    ldr r0, =CPACR
    ldr r1, =0x00F00000
    str r1, [r0]
    dsb
    isb
    ldr r1, =buffer
    movs r0, #2
    .balign 4
    mark t10
    vmov s0, r0
    vcvt.f32.u32 s0, s0
    vadd.f32 s1, s0, s0
    vmul.f32 s2, s1, s0
    vdiv.f32 s3, s2, s1
    vsqrt.f32 s4, s3
    vmla.f32 s5, s0, s1
    vldr s6, [r1]
    vstr s6, [r1]
    vpush {s8-s11}
    vpop {s8-s11}
    mark t10_end
    b idle

@ 11: an interrupt taken, its handler (bx lr) and the return.
t11_setup:
    ldr r0, =ISER0
    movs r2, #1
    str r2, [r0]
    ldr r0, =ISPR0
    nop
    .balign 4
    mark t11
    str r2, [r0]            @ pends IRQ 0: taken before the next instruction
    nop
    mark t11_end
    b idle

@ 12: two interrupts pended at once, the second tail-chained, with a floating-point context
@ active: the frame is the extended one, its floating-point part reserved lazily and never
@ stored, as neither handler uses the FPU.
t12_setup:
    ldr r0, =CPACR
    ldr r1, =0x00F00000
    str r1, [r0]
    dsb
    isb
    ldr r0, =ISER0
    movs r2, #3
    str r2, [r0]
    ldr r0, =ISPR0
    vmov s0, r2             @ the floating-point context is active from here
    .balign 4
    mark t12
    str r2, [r0]
    nop
    mark t12_end
    b idle

@ 13: as 12 with lazy stacking off: the extended frame is stored at entry.
t13_setup:
    ldr r0, =FPCCR
    ldr r1, =FPCCR_ASPEN_ONLY
    str r1, [r0]
    ldr r0, =CPACR
    ldr r1, =0x00F00000
    str r1, [r0]
    dsb
    isb
    ldr r0, =ISER0
    movs r2, #3
    str r2, [r0]
    ldr r0, =ISPR0
    vmov s0, r2
    .balign 4
    mark t13
    str r2, [r0]
    nop
    mark t13_end
    b idle

@ 14: one interrupt whose handler uses the FPU: its first floating-point instruction stores the
@ lazily reserved part of the frame.
t14_setup:
    ldr r0, =CPACR
    ldr r1, =0x00F00000
    str r1, [r0]
    dsb
    isb
    ldr r0, =ISER0
    movs r2, #4
    str r2, [r0]
    ldr r0, =ISPR0
    vmov s0, r2
    .balign 4
    mark t14
    str r2, [r0]
    nop
    mark t14_end
    b idle

    .global irq2_handler
    .type irq2_handler, %function
    .thumb_func
irq2_handler:
    vmov s1, r2
    bx lr

    .global irq0_handler
    .type irq0_handler, %function
    .thumb_func
irq0_handler:
    bx lr

    .global irq1_handler
    .type irq1_handler, %function
    .thumb_func
irq1_handler:
    bx lr

    .global idle
idle:
    b .
    .ltorg
