@ Exception entry and return: main runs the case that `selector` names and ends in its idle
@ loop. Handlers append their IRQ number to `order` and count their entries in `count`.
    .include "common.inc"

    .equ ISER0, 0xE000E100
    .equ ISPR0, 0xE000E200
    .equ CPACR, 0xE000ED88
    .equ timer0_cc0_control, 0x40000002

    variable count, 4
    variable order, 16
    variable saved, 24          @ r0-r3, r12, lr after the handler returned
    variable saved_fp, 68       @ s0-s15, fpscr after the handler returned
    variable saved_sp, 4
    variable before_unmask, 4
    variable after_unmask, 4

    main_selects_case
    .hword (case_basic - cases) / 2
    .hword (case_extended - cases) / 2
    .hword (case_realign - cases) / 2
    .hword (case_order - cases) / 2
    .hword (case_faultmask - cases) / 2
    .hword (case_level - cases) / 2
    .hword (case_it - cases) / 2
    .hword (case_process_stack - cases) / 2
    .hword (case_frame_outside - cases) / 2
    .hword (case_bad_return - cases) / 2

@ Enables and pends the IRQs in r0 (a mask of IRQ 0-31).
pend:
    ldr r1, =ISER0
    str r0, [r1]
    ldr r1, =ISPR0
    str r0, [r1]
    bx lr

case_basic:                 @ IRQ 0 with known values in the caller-saved registers
    ldr r1, =ISER0
    movs r2, #1
    str r2, [r1]
    ldr r1, =ISPR0
    ldr r0, =0x10101010
    ldr r3, =0x13131313
    ldr r12, =0x12121212
    ldr lr, =0x14141415
    .global trigger_basic
trigger_basic:
    str r2, [r1]            @ pending from here: taken before the next instruction
    .global after_basic
after_basic:
    ldr r1, =saved
    stm r1, {r0, r1, r2, r3, r12, lr}
    b idle

case_extended:              @ IRQ 3 with an active floating-point context
    ldr r1, =CPACR
    ldr r2, =0x00F00000
    str r2, [r1]
    dsb
    isb
    ldr r0, =0x3F800000     @ 1.0
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
    vmov s\n, r0
    vadd.f32 s\n, s\n, s\n  @ s_n = 2.0 * ... distinct per register below
    .endr
    movs r0, #0
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
    adds r0, #1
    vmov s31, r0
    vcvt.f32.u32 s31, s31
    vadd.f32 s\n, s\n, s31  @ s_n = 2.0 + (n + 1)
    .endr
    ldr r0, =0x04000000     @ FPSCR with a visible bit: AHP, harmless here
    vmsr fpscr, r0
    movs r0, #8
    bl pend
    ldr r1, =saved_fp
    vstm r1!, {s0-s15}
    vmrs r0, fpscr
    str r0, [r1]
    b idle

case_realign:               @ IRQ 0 taken with a stack that is not 8-byte aligned
    ldr r0, =0x2000FFF4
    mov sp, r0
    movs r0, #1
    bl pend
    ldr r1, =saved_sp
    mov r0, sp
    str r0, [r1]
    b idle

case_order:                 @ IRQ 40, 1 and 0 pending behind PRIMASK: taken lowest first
    cpsid i
    ldr r1, =0xE000E104     @ ISER1 / ISPR1: IRQ 40
    movs r2, #0x100
    str r2, [r1]
    ldr r1, =0xE000E204
    str r2, [r1]
    movs r0, #2
    bl pend
    movs r0, #1
    bl pend
    ldr r1, =count
    ldr r0, [r1]
    ldr r2, =before_unmask
    str r0, [r2]
    cpsie i
    .global unmasked
unmasked:
    ldr r0, [r1]
    ldr r2, =after_unmask
    str r0, [r2]
    b idle

case_faultmask:             @ IRQ 2 held off by FAULTMASK until CPSIE F
    cpsid f
    movs r0, #4
    bl pend
    ldr r1, =count
    ldr r0, [r1]
    ldr r2, =before_unmask
    str r0, [r2]
    cpsie f
    ldr r0, [r1]
    ldr r2, =after_unmask
    str r0, [r2]
    b idle

case_level:                 @ timer 0's CCR0 flag set by software: a standing request
    ldr r1, =ISER0
    movs r2, #0x100         @ IRQ 8
    str r2, [r1]
    ldr r1, =timer0_cc0_control
    movs r2, #0x11          @ interrupt enable and flag
    strh r2, [r1]
    b idle

case_it:                    @ IRQ 0 pended inside an IT block: taken after the block
    ldr r1, =ISER0
    movs r2, #1
    str r2, [r1]
    ldr r1, =ISPR0
    movs r3, #0
    cmp r3, #0
    itte eq
    streq r2, [r1]
    moveq r3, #5
    movne r3, #7            @ must stay skipped: the handler changes the flags
    .global after_it
after_it:
    ldr r1, =saved
    str r3, [r1]
    b idle

case_process_stack:         @ IRQ 0 taken while thread mode runs on the process stack
    ldr r0, =0x2000FF00
    msr psp, r0
    movs r0, #2             @ CONTROL.SPSEL
    msr control, r0
    isb
    movs r0, #1
    bl pend
    b idle

case_frame_outside:         @ IRQ 0 taken with SP in RAM that is neither the stack nor a variable
    ldr r0, =0x20008000
    mov sp, r0
    movs r0, #1
    bl pend
    b idle

case_bad_return:            @ IRQ 4's handler returns with an EXC_RETURN that is none of the six
    movs r0, #0x10
    bl pend
    b idle

    .global idle
idle:
    b .

@ Appends r0 to `order`, counts the entry; clobbers r0-r3 and r12 as a handler may.
record:
    ldr r1, =count
    ldr r2, [r1]
    ldr r3, =order
    strb r0, [r3, r2]
    adds r2, #1
    str r2, [r1]
    mov r12, r2
    .global record_return
record_return:
    bx lr

    .macro handler irq
    .global irq\irq\()_handler
    .type irq\irq\()_handler, %function
    .thumb_func
irq\irq\()_handler:
    movs r0, #\irq
    b record
    .endm
    handler 0
    handler 1
    handler 2
    handler 40

    .global irq3_handler    @ overwrites the caller's S0-S15 and FPSCR
    .type irq3_handler, %function
    .thumb_func
irq3_handler:
    movs r0, #0
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
    vmov s\n, r0
    .endr
    vmsr fpscr, r0
    movs r0, #3
    b record

    .global irq4_handler    @ returns with EXC_RETURN bits 3:0 0b0101, which name no mode
    .type irq4_handler, %function
    .thumb_func
irq4_handler:
    ldr r0, =0xFFFFFFF5
    bx r0

    .global irq8_handler    @ clears the flag on its third entry
    .type irq8_handler, %function
    .thumb_func
irq8_handler:
    push {lr}
    movs r0, #8
    bl record
    pop {lr}
    cmp r2, #3
    bne 1f
    ldr r1, =timer0_cc0_control
    movs r2, #0x10
    strh r2, [r1]
1:
    .global irq8_return
irq8_return:
    bx lr
