/* Memory layout of the selftest image: code at 0, variables and stack in the 64 KB of RAM at
 * 0x20000000. Both the board and QEMU's mps2-an386 (whose SSRAMs lie at the same addresses) run
 * it as it is.
 *
 * The image names no stack range on purpose: the board takes it from the vector table's initial
 * stack pointer, down to the end of the variables.
 *
 * Symbols defined here:
 *   FLASH_ORIGIN, FLASH_SIZE, RAM_ORIGIN, RAM_SIZE, MIN_STACK   the constants below
 *   data_load              the initial values of the initialised variables, in flash
 *   data_start, data_end   the initialised variables in RAM, word-aligned range
 *   bss_start, bss_end     the zero-initialised variables, word-aligned range
 *   initial_sp             the top of RAM: the vector table's initial stack pointer
 */

/* ---- editable constants ---- */
FLASH_ORIGIN = 0x00000000;
FLASH_SIZE   = 256K;
RAM_ORIGIN   = 0x20000000;
RAM_SIZE     = 64K;
MIN_STACK    = 1K;      /* the least room the variables must leave the stack */

MEMORY
{
    FLASH (rx)  : ORIGIN = FLASH_ORIGIN, LENGTH = FLASH_SIZE
    RAM   (rwx) : ORIGIN = RAM_ORIGIN,   LENGTH = RAM_SIZE
}

ENTRY(resetHandler)

SECTIONS
{
    /* Where the core reads the initial stack pointer and the reset vector. */
    .vectors ORIGIN(FLASH) : { KEEP(*(.vectors)) } > FLASH

    .text :
    {
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    /* Never run by the start-up, so there must be none. */
    .init_array : { KEEP(*(.preinit_array .init_array .init_array.* .ctors .ctors.*)) } > FLASH

    .data : ALIGN(4)
    {
        data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        data_end = .;
    } > RAM AT > FLASH
    data_load = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4)
    {
        bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        bss_end = .;
    } > RAM

    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) }
}

initial_sp = ORIGIN(RAM) + LENGTH(RAM);

ASSERT(SIZEOF(.init_array) == 0, "static constructors are never run: the image must have none")
ASSERT(bss_end + MIN_STACK <= initial_sp, "the variables leave the stack too little room")
ASSERT(initial_sp % 8 == 0, "the initial stack pointer must be 8-byte aligned")
