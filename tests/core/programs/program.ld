/* Linker script of the core test programs. They run on the board and on QEMU's mps2-an386, so
   they use only memory that both have: the board's 256 KB flash at 0 and 64 KB RAM at
   0x20000000 lie inside the two 4 MB SSRAMs that QEMU's machine has at the same addresses.

   The board allows a program's stores only into its data sections and into the stack region
   (0x2000FE00-0x20010000), so the main stack is that region and everything else a program
   writes (process stacks, a vector table in RAM) is a variable here.

   Symbols for the board: stack_bottom, stack_top. For the start-up: __stack_top, __data_load, __data_start, __data_end, __bss_start,
   __bss_end. */
STACK_SIZE = 512;

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
    RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 64K - 512
    STACK (rw)  : ORIGIN = 0x2000FE00, LENGTH = 512
}

__stack_top = ORIGIN(STACK) + LENGTH(STACK);
/* Where the board finds the stack's range. */
stack_bottom = ORIGIN(STACK);
stack_top = __stack_top;

SECTIONS
{
    .vectors : { KEEP(*(.vectors)) } > FLASH
    .text : { *(.text*) *(.rodata*) . = ALIGN(4); } > FLASH
    .data : { __data_start = .; *(.data*) . = ALIGN(4); __data_end = .; } > RAM AT > FLASH
    __data_load = LOADADDR(.data);
    .bss (NOLOAD) : { __bss_start = .; *(.bss*) *(COMMON) . = ALIGN(4); __bss_end = .; } > RAM
    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) }
}

ASSERT(SIZEOF(.vectors) == 4 * (16 + 32), "the vector table must hold 16 system and 32 IRQ entries")
ASSERT(STACK_SIZE == LENGTH(STACK), "the stack region is the one the board allows")
