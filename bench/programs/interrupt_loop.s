@ The interrupt benchmark: SysTick requests an interrupt every 1000 cycles, its handler is one
@ instruction, and the core waits in a branch-to-self between them. The board jumps through the
@ wait, so a run's wall time is the cost of its exception entries and returns.
    .syntax unified
    .cpu cortex-m4
    .thumb

    .equ SYST_CSR, 0xE000E010
    .equ PERIOD_CYCLES, 1000

    .section .vectors, "a"
    .word stack_top                 @ initial main stack pointer
    .word reset_handler
    .rept 13
    .word fault_handler
    .endr
    .word systick_handler           @ 15: SysTick

    .text
    .global reset_handler
    .type reset_handler, %function
    .thumb_func
reset_handler:
    @ The board's watchdog runs from reset and would restart the program: hold it.
    ldr r0, =0x4000480C
    movw r1, #0x5A80                @ password and hold
    strh r1, [r0]
    ldr r0, =SYST_CSR
    ldr r1, =PERIOD_CYCLES - 1
    str r1, [r0, #4]                @ reload
    movs r1, #0
    str r1, [r0, #8]                @ current value
    movs r1, #7                     @ the processor clock, the interrupt, enabled
    str r1, [r0]
    .global interrupt_idle
    .type interrupt_idle, %function
    .thumb_func
interrupt_idle:
    b interrupt_idle

    .global systick_handler
    .type systick_handler, %function
    .thumb_func
systick_handler:
    bx lr

    .type fault_handler, %function
    .thumb_func
fault_handler:
    b fault_handler
    .ltorg
