@ One program, many board errors: main runs the case that `selector` names; each case ends at the
@ instruction labelled fault_<case>, which must stop the run with a guest error. (The faults the
@ device itself takes are fault_kinds.s.)
    .include "common.inc"

    main_selects_case
    .hword (case_width - cases) / 2
    .hword (case_wide_port - cases) / 2
    .hword (case_no_peripheral - cases) / 2
    .hword (case_no_register - cases) / 2
    .hword (case_code_gap - cases) / 2
    .hword (case_password - cases) / 2
    .hword (case_alias_gap - cases) / 2
    .hword (case_flash - cases) / 2
    .hword (case_ram - cases) / 2
    .hword (case_private_bus_gap - cases) / 2
    .hword (case_read_only - cases) / 2
    .hword (case_tuning - cases) / 2
    .hword (case_active_state - cases) / 2
    .hword (case_vector_write - cases) / 2
    .hword (case_fetch - cases) / 2

    .macro fault name
    .global fault_\name
fault_\name:
    .endm

case_width:                 @ 8-bit read of the 16-bit timer 0 control register
    ldr r1, =0x40000000
    fault width
    ldrb r2, [r1]
    b .
case_wide_port:             @ 16-bit write to port 1's 8-bit output register (and port 2's)
    ldr r1, =0x40004C02
    movs r2, #0
    fault wide_port
    strh r2, [r1]
    b .
case_no_peripheral:         @ timer 1, which the board does not model
    ldr r1, =0x40000400
    fault no_peripheral
    ldr r2, [r1]
    b .
case_no_register:           @ a gap in timer 0's register map
    ldr r1, =0x40000022
    fault no_register
    ldrh r2, [r1]
    b .
case_code_gap:              @ the code region beyond flash: the device's, not modelled
    ldr r1, =0x00200000
    fault code_gap
    ldr r2, [r1]
    b .
case_password:              @ watchdog hold without the password
    ldr r1, =0x4000480C
    movw r2, #0x1280
    fault password
    strh r2, [r1]
    b .
case_alias_gap:             @ the bit-band alias of timer 1, which the board does not model
    ldr r1, =0x42008000
    fault alias_gap
    ldr r2, [r1]
    b .
case_flash:
    movs r1, #0x100
    fault flash
    str r2, [r1]
    b .
case_ram:                   @ RAM that is neither a variable nor the stack
    ldr r1, =0x20008000
    fault ram
    str r2, [r1]
    b .
case_private_bus_gap:       @ the core's trace unit at the start of the private bus
    ldr r1, =0xE0000000
    fault private_bus_gap
    ldr r2, [r1]
    b .
case_read_only:             @ port 1's input register
    ldr r1, =0x40004C00
    fault read_only
    strb r2, [r1]
    b .
case_tuning:                @ unlock the clock system, then tune the DCO
    ldr r1, =0x40010400
    movw r2, #0x695A
    str r2, [r1]
    ldr r2, =0x00040001
    fault tuning
    str r2, [r1, #4]
    b .
case_active_state:          @ SHCSR's MEMFAULTACT set by a write
    ldr r1, =0xE000ED24
    movs r2, #1
    fault active_state
    str r2, [r1]
    b .
case_vector_write:          @ timer 0's interrupt vector register is read-only
    ldr r1, =0x4000002E
    fault vector_write
    strh r2, [r1]
    b .
case_fetch:                 @ a branch into the code region beyond flash
    ldr r1, =0x01000001
    fault fetch
    bx r1
