@ The plain-code benchmark: a loop of loads, stores, multiply-accumulates and byte extensions
@ over a table in RAM, code in flash, no peripheral and no interrupt. 4 Mi iterations of 8
@ instructions: about 32 M instructions from reset to `plain_done`, where the benchmark's
@ breakpoint stops both models.
    .syntax unified
    .cpu cortex-m4
    .thumb

    .equ ITERATIONS, 4 * 1024 * 1024
    .equ TABLE_WORDS, 256            @ 1 KB: the whole of the first page of RAM

    .section .vectors, "a"
    .word stack_top                 @ initial main stack pointer
    .word reset_handler
    .rept 14
    .word fault_handler             @ nothing else is expected: a fault ends at plain_done too
    .endr

    .bss
    .align 2
table:
    .space 4 * TABLE_WORDS

    .text
    .global reset_handler
    .type reset_handler, %function
    .thumb_func
reset_handler:
    @ The board's watchdog runs from reset and would restart the loop: hold it. On QEMU's
    @ machine the address falls among a UART's unused registers, which ignore the write.
    ldr r0, =0x4000480C
    movw r1, #0x5A80                @ password and hold
    strh r1, [r0]
    ldr r0, =table
    ldr r1, =ITERATIONS
    movs r2, #0                     @ running sum
    movs r3, #0                     @ table index, in bytes
    movw r6, #0x4e6d                @ multiplier
1:  ldr r4, [r0, r3]                @ load
    mla r2, r4, r6, r2              @ multiply-accumulate
    uxtb r5, r2                     @ byte extension
    str r2, [r0, r3]                @ store
    adds r3, r3, r5                 @ the next index depends on the sum...
    and r3, r3, #(4 * TABLE_WORDS - 4)  @ ...and stays a word inside the table
    subs r1, r1, #1
    bne 1b
    .global plain_done
    .type plain_done, %function
    .thumb_func
plain_done:
    b plain_done

    .type fault_handler, %function
    .thumb_func
fault_handler:
    b plain_done
    .ltorg
