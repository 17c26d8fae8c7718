@ One program, every fault the core raises at an instruction: main writes `before`, then runs the
@ case that `selector` names; each case faults at the instruction labelled fault_<case>. The
@ handlers of the system exceptions spin in place, each at a label of its own, so a test sees
@ which one the core entered.
    .include "common.inc"

    .equ CCR, 0xE000ED14
    .equ CCR_UNALIGN_TRP, 1 << 3
    .equ CCR_DIV_0_TRP, 1 << 4
    .equ CCR_STKALIGN, 1 << 9
    .equ FP_CTRL, 0xE0002000
    .equ FP_KEY_ENABLE, (1 << 1) | (1 << 0)
    .equ FP_COMP0, 0xE0002008
    .equ FP_COMP_ADDRESS, 0x1FFFFFFC
    .equ FP_REPLACE_LOWER_ENABLE, (1 << 30) | (1 << 0)  @ break on the word's lower halfword

    variable before, 4          @ written before the fault: still readable after it
    variable words, 16          @ a word-aligned buffer to access off its alignment

    .global hard_fault_handler
    .type hard_fault_handler, %function
    .thumb_func
hard_fault_handler:
    b .
    .global nmi_handler
    .type nmi_handler, %function
    .thumb_func
nmi_handler:
    b .
    .global mem_manage_handler
    .type mem_manage_handler, %function
    .thumb_func
mem_manage_handler:
    b .
    .global bus_fault_handler
    .type bus_fault_handler, %function
    .thumb_func
bus_fault_handler:
    b .
    .global usage_fault_handler
    .type usage_fault_handler, %function
    .thumb_func
usage_fault_handler:
    b .

    main_selects_case
    .hword (case_udf - cases) / 2
    .hword (case_udf_wide - cases) / 2
    .hword (case_coprocessor - cases) / 2
    .hword (case_thumb_clear - cases) / 2
    .hword (case_ldm_unaligned - cases) / 2
    .hword (case_stm_unaligned - cases) / 2
    .hword (case_ldrd_unaligned - cases) / 2
    .hword (case_strd_unaligned - cases) / 2
    .hword (case_ldm_aligned - cases) / 2
    .hword (case_divide_by_zero - cases) / 2
    .hword (case_signed_divide_by_zero - cases) / 2
    .hword (case_divide_untrapped - cases) / 2
    .hword (case_ldr_unaligned_trapped - cases) / 2
    .hword (case_strh_unaligned_trapped - cases) / 2
    .hword (case_ldr_unaligned_untrapped - cases) / 2
    .hword (case_fetch_peripherals - cases) / 2
    .hword (case_fetch_system - cases) / 2
    .hword (case_fetch_device - cases) / 2
    .hword (case_fetch_nothing - cases) / 2
    .hword (case_read_nothing - cases) / 2
    .hword (case_write_nothing - cases) / 2
    .hword (case_read_nothing_peripherals - cases) / 2
    .hword (case_board_gap_peripheral - cases) / 2
    .hword (case_board_gap_code - cases) / 2
    .hword (case_fetch_board_gap - cases) / 2
    .hword (case_no_coprocessor - cases) / 2
    .hword (case_ldrex_unaligned - cases) / 2
    .hword (case_strexh_unaligned - cases) / 2
    .hword (case_bkpt - cases) / 2
    .hword (case_fpb_breakpoint - cases) / 2

    .macro fault name
    .global fault_\name
fault_\name:
    .endm

@ Every case starts here: `before` is written, r4 points at `words`.
    .macro prologue
    ldr r0, =before
    ldr r1, =0x600DF00D
    str r1, [r0]
    ldr r4, =words
    .endm

    .macro trap bits
    ldr r0, =CCR
    ldr r1, =CCR_STKALIGN | \bits
    str r1, [r0]
    .endm

case_udf:
    prologue
    fault udf
    udf #0
    b .
case_udf_wide:
    prologue
    fault udf_wide
    udf.w #0
    b .
case_coprocessor:           @ a load to coprocessor 0, which this core does not have
    prologue
    fault coprocessor
    .hword 0xed90, 0x0000
    b .
case_thumb_clear:           @ an interworking branch to an even address
    prologue
    ldr r1, =thumb_clear_target
    bic r1, r1, #1
    fault thumb_clear
    bx r1
    .global thumb_clear_target
    .thumb_func
thumb_clear_target:
    nop
    b .
case_ldm_unaligned:
    prologue
    adds r1, r4, #2
    fault ldm_unaligned
    ldm r1, {r2, r3}
    b .
case_stm_unaligned:
    prologue
    adds r1, r4, #2
    fault stm_unaligned
    stm r1!, {r2, r3}
    b .
case_ldrd_unaligned:
    prologue
    adds r1, r4, #2
    fault ldrd_unaligned
    ldrd r2, r3, [r1]
    b .
case_strd_unaligned:
    prologue
    adds r1, r4, #2
    fault strd_unaligned
    strd r2, r3, [r1]
    b .
case_ldm_aligned:           @ on a word boundary a multi-word access works (SP always is on one)
    prologue
    ldm r4, {r2, r3}
    fault ldm_aligned
    b .
case_divide_by_zero:
    prologue
    trap CCR_DIV_0_TRP
    movs r2, #7
    movs r3, #0
    fault divide_by_zero
    udiv r1, r2, r3
    b .
case_signed_divide_by_zero:
    prologue
    trap CCR_DIV_0_TRP
    movs r2, #7
    movs r3, #0
    fault signed_divide_by_zero
    sdiv r1, r2, r3
    b .
case_divide_untrapped:      @ without the trap a divide by zero gives 0 and goes on
    prologue
    movs r2, #7
    movs r3, #0
    movs r1, #1
    udiv r1, r2, r3
    str r1, [r4]
    fault divide_untrapped
    b .
case_ldr_unaligned_trapped:
    prologue
    trap CCR_UNALIGN_TRP
    adds r1, r4, #1
    fault ldr_unaligned_trapped
    ldr r2, [r1]
    b .
case_strh_unaligned_trapped:
    prologue
    trap CCR_UNALIGN_TRP
    fault strh_unaligned_trapped
    strh r2, [r4, #3]
    b .
case_ldr_unaligned_untrapped:   @ without the trap a single unaligned load works
    prologue
    ldr r1, =0x44332211
    str r1, [r4]
    ldr r1, =0x88776655
    str r1, [r4, #4]
    ldr r2, [r4, #1]
    str r2, [r4, #8]
    fault ldr_unaligned_untrapped
    b .
case_fetch_peripherals:     @ execute-never in the default memory map, though timer 0 is there
    prologue
    ldr r1, =0x40000001
    fault fetch_peripherals
    bx r1
case_fetch_system:
    prologue
    ldr r1, =0xE000E001
    fault fetch_system
    bx r1
case_fetch_device:          @ execute-never, and nothing there either
    prologue
    ldr r1, =0xA0000001
    fault fetch_device
    bx r1
case_fetch_nothing:         @ SRAM's region above the device's 64 KB: nothing answers
    prologue
    ldr r1, =0x30000001
    fault fetch_nothing
    bx r1
case_read_nothing:
    prologue
    ldr r1, =0x30000000
    fault read_nothing
    ldr r2, [r1]
    b .
case_write_nothing:         @ external RAM's region: the device has none
    prologue
    ldr r1, =0x60000010
    fault write_nothing
    strh r2, [r1]
    b .
case_read_nothing_peripherals:  @ the peripheral region above the device's peripheral blocks
    prologue
    ldr r1, =0x40200000
    fault read_nothing_peripherals
    ldrb r2, [r1]
    b .
case_board_gap_peripheral:  @ timer 1: the device has it, the board does not model it
    prologue
    ldr r1, =0x40000400
    fault board_gap_peripheral
    ldr r2, [r1]
    b .
case_board_gap_code:        @ the code region beyond flash, which the board does not know
    prologue
    ldr r1, =0x00200000
    fault board_gap_code
    ldr r2, [r1]
    b .
case_fetch_board_gap:
    prologue
    ldr r1, =0x01000001
    fault fetch_board_gap
    bx r1
case_no_coprocessor:        @ CPACR denies the FPU, as after reset
    prologue
    fault no_coprocessor
    vmov s0, r2
    b .
case_ldrex_unaligned:       @ an exclusive access faults off its alignment without the trap
    prologue
    adds r1, r4, #2
    fault ldrex_unaligned
    ldrex r2, [r1]
    b .
case_strexh_unaligned:
    prologue
    adds r1, r4, #1
    fault strexh_unaligned
    strexh r3, r2, [r1]
    b .
@ No debugger: a breakpoint's debug event escalates to hard fault.
case_bkpt:
    prologue
    fault bkpt
    bkpt #0x42
    b .
case_fpb_breakpoint:        @ the program sets an FPB comparator on its own next instruction
    prologue
    ldr r1, =FP_COMP0
    ldr r2, =fault_fpb_breakpoint
    ldr r3, =FP_COMP_ADDRESS
    ands r2, r3
    ldr r3, =FP_REPLACE_LOWER_ENABLE
    orrs r2, r3
    str r2, [r1]
    ldr r1, =FP_CTRL
    movs r2, #FP_KEY_ENABLE
    str r2, [r1]
    .balign 4               @ the comparator's lower halfword
    fault fpb_breakpoint
    adds r2, #1
    b .
    .ltorg
