@ Semihosting calls, one program per case (the build sets CASE with --defsym): main counts
@ `counter` to 100, then makes its calls. Without a host each BKPT 0xAB is a breakpoint
@ instruction, which no debugger takes: a hard fault.
@   0  SYS_WRITE0 "hello from semihosting", SYS_WRITEC '\n', SYS_WRITE of "on stderr\n" to
@      handle 2, SYS_EXIT with the application's own exit: status 0
@   1  SYS_EXIT_EXTENDED with status 3
@   2  SYS_EXIT with a run-time error's reason: status 1
@   3  an operation the convention does not define (0x99)
@   4  SYS_OPEN of "../outside.txt" for writing
@   5  no call: counts on for ever (the image for --watch)
    .include "common.inc"

    .equ SYS_WRITEC, 0x03
    .equ SYS_WRITE0, 0x04
    .equ SYS_WRITE, 0x05
    .equ SYS_OPEN, 0x01
    .equ SYS_EXIT, 0x18
    .equ SYS_EXIT_EXTENDED, 0x20
    .equ APPLICATION_EXIT, 0x20026
    .equ RUN_TIME_ERROR, 0x20023

    variable counter, 4

    .text
    .global main
    .type main, %function
    .thumb_func
main:
    ldr r4, =counter
    movs r5, #0
1:  adds r5, #1
    str r5, [r4]
    cmp r5, #100
    bne 1b
.if CASE == 0
    movs r0, #SYS_WRITE0
    ldr r1, =hello
    bkpt 0xAB
    movs r0, #SYS_WRITEC
    ldr r1, =newline
    bkpt 0xAB
    movs r0, #SYS_WRITE
    ldr r1, =to_stderr
    bkpt 0xAB
    movs r0, #SYS_EXIT
    ldr r1, =APPLICATION_EXIT
    bkpt 0xAB
.elseif CASE == 1
    movs r0, #SYS_EXIT_EXTENDED
    ldr r1, =exit_three
    bkpt 0xAB
.elseif CASE == 2
    movs r0, #SYS_EXIT
    ldr r1, =RUN_TIME_ERROR
    bkpt 0xAB
.elseif CASE == 3
    movs r0, #0x99
    movs r1, #0
    bkpt 0xAB
.elseif CASE == 4
    movs r0, #SYS_OPEN
    ldr r1, =open_outside
    bkpt 0xAB
.else
2:  adds r5, #1
    str r5, [r4]
    b 2b
.endif
    b .
    .ltorg

    .section .rodata
    .align 2
hello: .asciz "hello from semihosting"
newline: .ascii "\n"
stderr_text: .ascii "on stderr\n"
    .equ stderr_length, . - stderr_text
outside_name: .asciz "../outside.txt"
    .align 2
to_stderr: .word 2, stderr_text, stderr_length
exit_three: .word APPLICATION_EXIT, 3
open_outside: .word outside_name, 4, 14
