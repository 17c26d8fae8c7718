/* Linker script of the board's own test programs: flash at 0 with the vector table first, RAM at
   0x20000000. Defines __bss_start and __bss_end for the start-up's zero fill, and stack_bottom
   and stack_top around the 512-byte stack at the top of RAM, where the board finds it. */
MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
    RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}

SECTIONS
{
    .vectors : { KEEP(*(.vectors)) } > FLASH
    .text : { *(.text*) *(.rodata*) } > FLASH
    /* Written by the tests before the program runs; the start-up leaves it alone. */
    .noinit (NOLOAD) : { *(.noinit*) } > RAM
    .bss (NOLOAD) : { __bss_start = .; *(.bss*) . = ALIGN(4); __bss_end = .; } > RAM
    stack_top = ORIGIN(RAM) + LENGTH(RAM);
    stack_bottom = stack_top - 512;
}
