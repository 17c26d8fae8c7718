@ The core asleep: WFI, WFE, SEV, SEVONPEND and SLEEPONEXIT, with timer 0 raising IRQ 8 every
@ 1000 cycles (as idle_timer does, whose idle loop takes the same interrupts at the same cycles).
@ The handler counts in `count`; the thread counts what it got past in `woken`.
    .include "common.inc"

    variable count, 4
    variable woken, 4
@ `boots` counts the starts of case 5 (kept out of .bss, so a reset does not clear it).
    .section .noinit, "aw", %nobits
    .align 2
    .global boots
    .type boots, %object
    .size boots, 4
boots: .space 4
    .text

    .equ SCR, 0xE000ED10
    .equ SLEEPONEXIT, 1 << 1
    .equ SEVONPEND, 1 << 4

@ Timer 0 in up mode, a period of 1000 cycles, its CCR0 interrupt enabled in the timer and the
@ NVIC.
    .macro start_timer
    ldr r1, =0x40000000
    movw r2, #999
    strh r2, [r1, #0x12]    @ CCR0
    movs r2, #0x10
    strh r2, [r1, #0x02]    @ CC0 control: interrupt enable
    movw r2, #0x0214
    strh r2, [r1]           @ CTL: peripheral clock, up mode, clear
    ldr r1, =0xE000E100
    movs r2, #0x100
    str r2, [r1]            @ IRQ 8
    .endm

    .macro count_woken
    ldr r1, =woken
    ldr r2, [r1]
    adds r2, #1
    str r2, [r1]
    .endm

    main_selects_case
    .hword (wfi_loop - cases) / 2          @ 0
    .hword (sev_then_wfe - cases) / 2      @ 1
    .hword (sevonpend - cases) / 2         @ 2
    .hword (masked_wfe - cases) / 2        @ 3
    .hword (sleep_on_exit - cases) / 2     @ 4
    .hword (reset_asleep - cases) / 2      @ 5

@ 0: sleeps in WFI between interrupts; each interrupt wakes it once.
wfi_loop:
    start_timer
    .global wfi_sleep
wfi_sleep:
    wfi
    count_woken
    b wfi_sleep

@ 1: SEV sets the event register, so the first WFE goes straight on; the second sleeps until an
@ interrupt is taken.
sev_then_wfe:
    start_timer
    sev
    wfe
    .global after_first_wfe
after_first_wfe:
    count_woken
    .global second_wfe
second_wfe:
    wfe
    count_woken
    .global sev_idle
sev_idle:
    b .

@ 2: with PRIMASK set and SEVONPEND, the timer's request (held off) is an event that ends the
@ WFE; the handler runs only once PRIMASK is cleared.
sevonpend:
    cpsid i
    ldr r1, =SCR
    movs r2, #SEVONPEND
    str r2, [r1]
    start_timer
    wfe
    count_woken
    .global sevonpend_woke
sevonpend_woke:
    cpsie i
    .global sevonpend_idle
sevonpend_idle:
    b .

@ 3: the same without SEVONPEND: nothing wakes the WFE.
masked_wfe:
    cpsid i
    start_timer
    .global masked_sleep
masked_sleep:
    wfe
    count_woken
    b .

@ 4: with SLEEPONEXIT the core goes back to sleep after each handler: the thread never gets
@ past its WFI's successor.
sleep_on_exit:
    ldr r1, =SCR
    movs r2, #SLEEPONEXIT
    str r2, [r1]
    start_timer
    wfi
    .global after_exit_wfi
after_exit_wfi:
    count_woken
    b .

@ 5: as 4 with the watchdog running at 2^13 cycles: it expires while the core sleeps on exit,
@ and the device starts again.
reset_asleep:
    ldr r1, =boots
    ldr r2, [r1]
    adds r2, #1
    str r2, [r1]
    ldr r1, =0x4000480C
    movw r2, #0x5A0D
    strh r2, [r1]           @ watchdog: password, counter clear, interval 2^13
    b sleep_on_exit

    .global irq8_handler
    .type irq8_handler, %function
    .thumb_func
irq8_handler:
    ldr r1, =count
    ldr r2, [r1]
    adds r2, #1
    str r2, [r1]
    ldr r1, =0x40000002
    movs r2, #0x10
    strh r2, [r1]           @ acknowledge: clear CC0 flag
    bx lr
