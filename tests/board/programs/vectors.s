@ The vector table and start-up shared by the board's test programs: the stack at the top of RAM,
@ the reset handler holds the watchdog (which runs from reset), zero-fills .bss and calls main;
@ every handler a program does not define spins in place.
    .syntax unified
    .cpu cortex-m4
    .thumb

@ The top of RAM, unless the build sets another initial stack pointer (--defsym).
    .ifndef INITIAL_SP
    .set INITIAL_SP, 0x20010000
    .endif

    .section .vectors, "a"
    .word INITIAL_SP
    .word reset_handler
    .word nmi_handler               @ 2: NMI
    .word hard_fault_handler        @ 3: hard fault
    .word mem_manage_handler        @ 4: memory management fault
    .word bus_fault_handler         @ 5: bus fault
    .word usage_fault_handler       @ 6: usage fault
    .rept 9                         @ 7-15: reserved, SVCall, debug monitor, PendSV, SysTick
    .word fault_handler
    .endr
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63
    .word irq\n\()_handler
    .endr

    .text
@ A program that tells the system exceptions apart defines its own handlers for them.
    .irp name, nmi_handler, hard_fault_handler, mem_manage_handler, bus_fault_handler, usage_fault_handler
    .weak \name
    .thumb_set \name, fault_handler
    .endr
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63
    .weak irq\n\()_handler
    .thumb_set irq\n\()_handler, default_handler
    .endr

    .global reset_handler
    .type reset_handler, %function
    .thumb_func
reset_handler:
    bl hold_watchdog
    ldr r0, =__bss_start
    ldr r1, =__bss_end
    movs r2, #0
1:  cmp r0, r1
    bhs 2f
    str r2, [r0], #4
    b 1b
2:  bl main
    b .

@ Weak: a program that times the watchdog leaves it running.
    .weak hold_watchdog
    .type hold_watchdog, %function
    .thumb_func
hold_watchdog:
    ldr r0, =0x4000480C     @ watchdog control (16-bit)
    ldr r1, =0x5A80         @ password, hold
    .global hold_watchdog_write
hold_watchdog_write:
    strh r1, [r0]
    bx lr
    .ltorg

    .global fault_handler
    .type fault_handler, %function
    .thumb_func
fault_handler:
    b .

    .global default_handler
    .type default_handler, %function
    .thumb_func
default_handler:
    b .
