@ The watchdog: this program leaves it running from reset; main runs the case `selector` names.
@ `boots` counts the starts of main (kept out of .bss, so a reset does not clear it).
    .include "common.inc"

    .equ WDT_CONTROL, 0x4000480C

    .section .noinit, "aw", %nobits
    .align 2
    .global boots
    .type boots, %object
    .size boots, 4
boots: .space 4
    .text

    .global hold_watchdog
    .type hold_watchdog, %function
    .thumb_func
hold_watchdog:
    bx lr

    main_selects_case
    .hword (never_held - cases) / 2
    .hword (cleared_in_time - cases) / 2
    .hword (wrong_password - cases) / 2
    .hword (short_interval - cases) / 2

count_boot:
    ldr r0, =boots
    ldr r1, [r0]
    adds r1, #1
    str r1, [r0]
    bx lr

never_held:                 @ spins until the watchdog resets the board
    bl count_boot
    b idle

cleared_in_time:            @ clears the counter every 15001 cycles
    bl count_boot
    ldr r0, =WDT_CONTROL
    ldr r1, =0x5A0C         @ password, counter clear, watchdog mode, 2^15
1:  strh r1, [r0]
    ldr r2, =5000
2:  subs r2, #1             @ 1
    bne 2b                  @ 1 + 1 taken: 3 cycles an iteration
    b 1b

wrong_password:
    bl count_boot
    ldr r0, =WDT_CONTROL
    ldr r1, =0x6980         @ the read-back byte instead of the password
    .global bad_write
bad_write:
    strh r1, [r0]
    b idle

short_interval:             @ interval select 7: 2^6 cycles, counting from this write
    bl count_boot
    ldr r0, =WDT_CONTROL
    ldr r1, =0x5A0F         @ password, counter clear, 2^6
    .global short_write
short_write:
    strh r1, [r0]
    b idle

    .global idle
idle:
    b .
    .ltorg
