@ Stores into RAM of each kind a RAM write observer is told of, each at a label: a word, a byte,
@ a pair of words, a bit through the SRAM bit-band alias and a push onto the stack.
    .include "common.inc"

    variable word, 4
    variable pair, 8

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    ldr r0, =word
    ldr r1, =pair
    ldr r2, =0x22000000     @ the SRAM bit-band alias of 0x20000000
    ldr r3, =0x12345678
    movs r4, #0xAB
    .global write_word
write_word:
    str r3, [r0]
    .global write_byte
write_byte:
    strb r4, [r1, #1]
    .global write_pair
write_pair:
    strd r3, r4, [r1]
    @ Bit 0 of the byte at word + 3: the alias word at 32 * (word + 3 - 0x20000000).
    sub r5, r0, #0x20000000
    adds r5, #3
    lsls r5, r5, #5
    movs r6, #1
    .global write_bit
write_bit:
    str r6, [r2, r5]
    .global write_stack
write_stack:
    push {r4}
    .global idle
idle:
    b .
    .ltorg
