@ Vector table and start-up of the core test programs. Every handler a program does not define
@ is `unexpected_exception`, which notes the exception number and ends the run, so a program
@ that takes a wrong turn stops at results_done instead of spinning.
    .syntax unified
    .cpu cortex-m4
    .thumb

    .macro vector name
    .weak \name
    .thumb_set \name, unexpected_exception
    .word \name
    .endm

    .section .vectors, "a"
    .global vector_table
vector_table:
    .word __stack_top               @ 0: initial main stack pointer
    .word reset_handler             @ 1: reset
    vector nmi_handler              @ 2: NMI
    vector hard_fault_handler       @ 3: HardFault
    vector mem_manage_handler       @ 4: MemManage
    vector bus_fault_handler        @ 5: BusFault
    vector usage_fault_handler      @ 6: UsageFault
    .rept 4
    .word unexpected_exception      @ 7-10: reserved
    .endr
    vector svc_handler              @ 11: SVCall
    vector debug_monitor_handler    @ 12: DebugMonitor
    .word unexpected_exception      @ 13: reserved
    vector pendsv_handler           @ 14: PendSV
    vector systick_handler          @ 15: SysTick
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
    vector irq\n\()_handler         @ 16 + n: IRQ n
    .endr

    .text
@ Reset: copy .data, zero .bss, run main, end the run. Assembly, because nothing in C may run
@ before the variables hold their initial values.
    .global reset_handler
    .type reset_handler, %function
    .thumb_func
reset_handler:
    ldr r0, =__data_start
    ldr r1, =__data_end
    ldr r2, =__data_load
1:  cmp r0, r1
    bhs 2f
    ldr r3, [r2], #4
    str r3, [r0], #4
    b 1b
2:  ldr r0, =__bss_start
    ldr r1, =__bss_end
    movs r2, #0
3:  cmp r0, r1
    bhs 4f
    str r2, [r0], #4
    b 3b
4:  bl main
    b results_done

@ Notes the first unexpected exception's number and ends the run where it is.
    .global unexpected_exception
    .type unexpected_exception, %function
    .thumb_func
unexpected_exception:
    ldr r0, =results_unexpected
    ldr r1, [r0]
    cbnz r1, 1f
    mrs r1, ipsr
    str r1, [r0]
1:  b results_done

@ Both runs stop at a breakpoint here and read the results. It never returns.
    .global results_done
    .type results_done, %function
    .thumb_func
results_done:
    b results_done
