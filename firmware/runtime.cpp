// Start-up runtime: everything between the reset handler and main.
//
// Scope: grant the FPU, set the stack, ask the pre-initialisation hook (which holds the
// watchdog), copy the initialised variables from flash, zero the zero-initialised ones, call
// main, and exit with status 1 should main ever return. There are no constructors to run (the
// linker script fails the link if any appear), no heap and no standard library.
#include <stdint.h>

#include "cpu.hpp"
#include "registers.hpp"

extern "C" {
// Defined by the linker script. Each range is word-aligned at both ends.
extern uint32_t data_load[];  // flash image of the initialised variables
extern uint32_t data_start[];
extern uint32_t data_end[];
extern uint32_t bss_start[];
extern uint32_t bss_end[];

[[noreturn]] void runtimeStart();
[[noreturn]] void runtimeInit();
[[noreturn]] void runtimeExit(int status);
bool startupPreInit();
void zeroWords(uint32_t* begin, uint32_t* end);
}

// main by its link name: C++ does not let the program call ::main itself.
int applicationMain() asm("main");

namespace {
constexpr unsigned stackAlignment = 8;  // the procedure call standard's alignment at a public call
constexpr int exitFailure = 1;

// Words from begin up to end, computed on addresses: the linker's symbols delimit a range, not an
// array the compiler knows.
uintptr_t wordsBetween(const uint32_t* begin, const uint32_t* end) {
    return (reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(begin)) /
           sizeof(uint32_t);
}
}  // namespace

// Entry from resetISR. In assembly, because until both steps are done no compiled code may run: it
// could use a floating-point register before the FPU is granted (which faults), or the stack.
//  1. CPACR bits 23-20 (coprocessors 10 and 11, full access) by read-modify-write; the barriers
//     make the new access rights apply to the very next instruction.
//  2. SP := top of the stack area, aligned down to 8.
extern "C" [[noreturn, gnu::naked]] void runtimeStart() {
    asm volatile(
        "ldr r0, =%c[cpacr]\n\t"
        "ldr r1, [r0]\n\t"
        "orr r1, r1, %[fpuFullAccess]\n\t"
        "str r1, [r0]\n\t"
        "dsb\n\t"
        "isb\n\t"
        "ldr r0, =stack_top\n\t"
        "bic r0, r0, %[alignMask]\n\t"
        "mov sp, r0\n\t"
        "b runtimeInit\n\t"
        ".ltorg"
        :
        : [cpacr] "i"(cpacr::Register::address), [fpuFullAccess] "i"(cpacr::fpuFullAccess),
          [alignMask] "i"(stackAlignment - 1));
}

// Pre-initialisation hook: true asks the runtime to initialise the variables. Weak, so that an
// image can replace it (for example to keep RAM over a debugger restart); this one always asks.
// The watchdog runs from reset with an interval of 2^15 cycles of the 3 MHz reset clock, about
// 11 ms; the variables' fill would take longer than that, and the device would reset before main
// could hold it, every time. So it is held here, before anything else; main holds it again.
extern "C" [[gnu::weak]] bool startupPreInit() {
    watchdog::Control::write(reg::bitsOf(watchdog::password, watchdog::hold));
    return true;
}

// Zeroes the words [begin, end), word-aligned at both ends: eight words a store while eight
// remain, then a word a store. In assembly, because only a multi-word store makes the 24 KB fill
// quick (1.5 cycles a word instead of 6), and the compiler does not promise one.
extern "C" [[gnu::naked]] void zeroWords(uint32_t* /*begin*/, uint32_t* /*end*/) {
    asm volatile(
        "push {r4-r9}\n\t"
        "sub r12, r1, r0\n\t"  // bytes to fill
        "bic r12, r12, #31\n\t"
        "add r12, r12, r0\n\t"  // end of the whole 32-byte blocks
        "movs r2, #0\n\t"
        "movs r3, #0\n\t"
        "movs r4, #0\n\t"
        "movs r5, #0\n\t"
        "movs r6, #0\n\t"
        "movs r7, #0\n\t"
        "mov r8, #0\n\t"
        "mov r9, #0\n\t"
        "b 2f\n"
        "1:\n\t"
        "stmia r0!, {r2-r9}\n"
        "2:\n\t"
        "cmp r0, r12\n\t"
        "bne 1b\n\t"
        "b 4f\n"
        "3:\n\t"
        "str r2, [r0], #4\n"
        "4:\n\t"
        "cmp r0, r1\n\t"
        "bne 3b\n\t"
        "pop {r4-r9}\n\t"
        "bx lr");
}

// The rest of the start-up, in C++ now that the FPU and the stack are usable.
extern "C" [[noreturn, gnu::used]] void runtimeInit() {
    if (startupPreInit()) {
        const uintptr_t dataWords = wordsBetween(data_start, data_end);
        for (uintptr_t k = 0; k < dataWords; ++k) {
            data_start[k] = data_load[k];
        }
        zeroWords(bss_start, bss_end);
    }
    applicationMain();
    runtimeExit(exitFailure);
}

// Exit: the status stays in r0, where a debugger finds it, and the core spins here for good.
extern "C" [[noreturn, gnu::naked]] void runtimeExit(int /*status*/) {
    asm volatile("b .");
}
