/* Linker script of the benchmark programs. They run on the board and on QEMU's
   mps2-an386, so they use memory both have: the board's flash at 0 and RAM at 0x20000000 lie
   inside the two SSRAMs the QEMU machine has at the same addresses. The board lets a program
   store only into its variables and its stack region, which stack_bottom and stack_top name. */
MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
    RAM   (rw)  : ORIGIN = 0x20000000, LENGTH = 64K - 512
    STACK (rw)  : ORIGIN = 0x2000FE00, LENGTH = 512
}

stack_bottom = ORIGIN(STACK);
stack_top = ORIGIN(STACK) + LENGTH(STACK);

SECTIONS
{
    .vectors : { KEEP(*(.vectors)) } > FLASH
    .text : { *(.text*) *(.rodata*) . = ALIGN(4); } > FLASH
    .bss (NOLOAD) : { *(.bss*) . = ALIGN(4); } > RAM
}
