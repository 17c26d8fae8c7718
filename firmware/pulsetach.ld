/* Memory layout of the pulsetach image: 256 KB flash at 0, 64 KB RAM at 0x20000000.
 *
 * Flash: the vector table at address 0, then code and constants, then the flash image of the
 * initialised variables. RAM, from its start: the zero-initialised variables (the host variables
 * i, l, o, y, t in that order, then any others), then the initialised ones (z, x, then any others),
 * and the stack at the very top.
 *
 * Symbols defined here:
 *   FLASH_ORIGIN, FLASH_SIZE, RAM_ORIGIN, RAM_SIZE, STACK_SIZE, VECTOR_COUNT   the constants below
 *   bss_start, bss_end     zero-initialised variables, word-aligned range
 *   data_start, data_end   initialised variables in RAM, word-aligned range
 *   data_load              their initial values in flash
 *   stack_bottom           lowest address of the stack area
 *   stack_top              one past its highest address: the initial stack pointer
 */

/* ---- editable constants ---- */
FLASH_ORIGIN = 0x00000000;
FLASH_SIZE   = 256K;
RAM_ORIGIN   = 0x20000000;
RAM_SIZE     = 64K;
STACK_SIZE   = 512;
VECTOR_COUNT = 80;      /* 16 system entries + IRQ 0..63, one word each */

MEMORY
{
    FLASH (rx)  : ORIGIN = FLASH_ORIGIN, LENGTH = FLASH_SIZE
    RAM   (rwx) : ORIGIN = RAM_ORIGIN,   LENGTH = RAM_SIZE
}

ENTRY(resetISR)

SECTIONS
{
    /* Where the core reads the initial stack pointer and the reset vector. */
    .vectors ORIGIN(FLASH) :
    {
        KEEP(*(.vectors))
    } > FLASH

    .text :
    {
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    /* Constructors and destructors are never run by the start-up runtime, so there must be none. */
    .init_array : { KEEP(*(.preinit_array .init_array .init_array.* .ctors .ctors.*)) } > FLASH
    .fini_array : { KEEP(*(.fini_array .fini_array.* .dtors .dtors.*)) } > FLASH

    /* Zero-initialised variables from the start of RAM, the host variables first and in their
     * documented order: each has a section of its own, so this order is the order in memory. */
    .bss (NOLOAD) :
    {
        bss_start = .;
        *(.bss.host.i)
        *(.bss.host.l)
        *(.bss.host.o)
        *(.bss.host.y)
        *(.bss.host.t)
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        bss_end = .;
    } > RAM

    /* Initialised variables: live in RAM, copied from their image in flash at start-up. */
    .data : ALIGN(4)
    {
        data_start = .;
        *(.data.host.z)
        *(.data.host.x)
        *(.data .data.*)
        . = ALIGN(4);
        data_end = .;
    } > RAM AT > FLASH
    data_load = LOADADDR(.data);

    /* The stack, at the top of RAM, growing down from stack_top. */
    .stack (ORIGIN(RAM) + LENGTH(RAM) - STACK_SIZE) (NOLOAD) :
    {
        stack_bottom = .;
        . += STACK_SIZE;
        stack_top = .;
    } > RAM
}

ASSERT(SIZEOF(.vectors) == VECTOR_COUNT * 4, "the vector table must have exactly VECTOR_COUNT entries")
ASSERT(ADDR(.text) >= ORIGIN(FLASH) + VECTOR_COUNT * 4, "code overlaps the vector table")
ASSERT(SIZEOF(.init_array) == 0, "static constructors are never run: the image must have none")
ASSERT(SIZEOF(.fini_array) == 0, "static destructors are never run: the image must have none")
ASSERT(bss_start == ORIGIN(RAM), "the zero-initialised variables must start RAM")
ASSERT(data_end <= stack_bottom, "the variables overflow into the stack")
ASSERT(data_load + SIZEOF(.data) <= ORIGIN(FLASH) + LENGTH(FLASH), "the image overflows flash")
ASSERT(stack_top == ORIGIN(RAM) + LENGTH(RAM), "the stack must end at the top of RAM")
ASSERT(stack_top % 8 == 0, "the initial stack pointer must be 8-byte aligned")
