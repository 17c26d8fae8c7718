// Vector table and default handlers of the pulsetach image.
//
// The table sits at address 0 (the linker script keeps its section there), where the core reads the
// initial stack pointer and the reset handler. The three application handlers live in main; they
// are declared here so that the table can name them.
#include <stdint.h>

#include "cpu.hpp"

using Handler = void (*)();

constexpr unsigned vectorCount = 80;  // 16 system entries, then IRQ 0..63

extern "C" {
// Defined by the linker script: one past the top of the stack.
extern const uint32_t stack_top[];

// Start-up runtime entry point.
[[noreturn]] void runtimeStart();

[[noreturn]] void resetISR();
[[noreturn]] void nmiISR();
[[noreturn]] void faultISR();
[[noreturn]] void defaultISR();

void interrupto();
void timer2();
void port4_ISR_handler();
}

// Referenced by nothing in the code: "used" keeps the compiler from dropping it, KEEP in the linker
// script keeps the linker from collecting it. Reserved entries are 0.
extern "C" [[gnu::used, gnu::section(".vectors")]] const Handler interruptVectors[] = {
    reinterpret_cast<Handler>(stack_top),  // 0: initial stack pointer
    resetISR,                              // 1: reset
    nmiISR,                                // 2: NMI
    faultISR,                              // 3: hard fault
    defaultISR,                            // 4: memory-management fault
    defaultISR,                            // 5: bus fault
    defaultISR,                            // 6: usage fault
    nullptr,                               // 7: reserved
    nullptr,                               // 8: reserved
    nullptr,                               // 9: reserved
    nullptr,                               // 10: reserved
    defaultISR,                            // 11: SVCall
    defaultISR,                            // 12: debug monitor
    nullptr,                               // 13: reserved
    defaultISR,                            // 14: PendSV
    defaultISR,                            // 15: SysTick
    defaultISR,                            // 16: IRQ 0
    defaultISR,                            // 17: IRQ 1
    defaultISR,                            // 18: IRQ 2
    defaultISR,                            // 19: IRQ 3
    defaultISR,                            // 20: IRQ 4
    defaultISR,                            // 21: IRQ 5
    defaultISR,                            // 22: IRQ 6
    defaultISR,                            // 23: IRQ 7
    interrupto,                            // 24: IRQ 8, timer 0 capture/compare 0
    defaultISR,                            // 25: IRQ 9
    defaultISR,                            // 26: IRQ 10
    defaultISR,                            // 27: IRQ 11
    timer2,                                // 28: IRQ 12, timer 2 capture/compare 0
    defaultISR,                            // 29: IRQ 13
    defaultISR,                            // 30: IRQ 14
    defaultISR,                            // 31: IRQ 15
    defaultISR,                            // 32: IRQ 16
    defaultISR,                            // 33: IRQ 17
    defaultISR,                            // 34: IRQ 18
    defaultISR,                            // 35: IRQ 19
    defaultISR,                            // 36: IRQ 20
    defaultISR,                            // 37: IRQ 21
    defaultISR,                            // 38: IRQ 22
    defaultISR,                            // 39: IRQ 23
    defaultISR,                            // 40: IRQ 24
    defaultISR,                            // 41: IRQ 25
    defaultISR,                            // 42: IRQ 26
    defaultISR,                            // 43: IRQ 27
    defaultISR,                            // 44: IRQ 28
    defaultISR,                            // 45: IRQ 29
    defaultISR,                            // 46: IRQ 30
    defaultISR,                            // 47: IRQ 31
    defaultISR,                            // 48: IRQ 32
    defaultISR,                            // 49: IRQ 33
    defaultISR,                            // 50: IRQ 34
    defaultISR,                            // 51: IRQ 35
    defaultISR,                            // 52: IRQ 36
    defaultISR,                            // 53: IRQ 37
    port4_ISR_handler,                     // 54: IRQ 38, port 4
    defaultISR,                            // 55: IRQ 39
    defaultISR,                            // 56: IRQ 40
    defaultISR,                            // 57: IRQ 41
    defaultISR,                            // 58: IRQ 42
    defaultISR,                            // 59: IRQ 43
    defaultISR,                            // 60: IRQ 44
    defaultISR,                            // 61: IRQ 45
    defaultISR,                            // 62: IRQ 46
    defaultISR,                            // 63: IRQ 47
    defaultISR,                            // 64: IRQ 48
    defaultISR,                            // 65: IRQ 49
    defaultISR,                            // 66: IRQ 50
    defaultISR,                            // 67: IRQ 51
    defaultISR,                            // 68: IRQ 52
    defaultISR,                            // 69: IRQ 53
    defaultISR,                            // 70: IRQ 54
    defaultISR,                            // 71: IRQ 55
    defaultISR,                            // 72: IRQ 56
    defaultISR,                            // 73: IRQ 57
    defaultISR,                            // 74: IRQ 58
    defaultISR,                            // 75: IRQ 59
    defaultISR,                            // 76: IRQ 60
    defaultISR,                            // 77: IRQ 61
    defaultISR,                            // 78: IRQ 62
    defaultISR,                            // 79: IRQ 63
};
static_assert(sizeof(interruptVectors) / sizeof(interruptVectors[0]) == vectorCount,
              "one entry per exception and IRQ, no more, no fewer");

// Straight into the start-up runtime; nothing else happens here, and it never returns. Naked, so
// the only instruction is the branch.
extern "C" [[gnu::naked]] void resetISR() {
    asm volatile("b runtimeStart");
}

// An NMI, a fault or any interrupt nobody serves stops here, in its own handler so that a debugger
// sees from the program counter which one it was. Each spins with interrupts of equal or lower
// priority held off; the variables stay readable over the debug link.
extern "C" void nmiISR() {
    cpu::spinForever();
}
extern "C" void faultISR() {
    cpu::spinForever();
}
extern "C" void defaultISR() {
    cpu::spinForever();
}
