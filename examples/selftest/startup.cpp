// Vector table and start-up of the selftest image.
//
// Scope: hold the watchdog, grant the FPU, copy the initialised variables from flash, zero the
// zero-initialised ones, run main and exit through semihosting with its result. No constructors
// (the linker script fails the link if any appear), no heap, no standard library. An exception the
// test did not ask for ends the run with its own status, so a run that went wrong never passes.
#include <stdint.h>

#include "Semihosting.h"

using Handler = void (*)();

extern "C" {
// Defined by the linker script.
extern const uint32_t initial_sp[];
extern const uint32_t data_load[];
extern uint32_t data_start[];
extern uint32_t data_end[];
extern uint32_t bss_start[];
extern uint32_t bss_end[];

[[noreturn]] void resetHandler();
[[noreturn]] void startupMain();
[[noreturn]] void unexpectedException();
}

// main by its link name: C++ does not let the program call ::main itself.
int applicationMain() asm("main");

namespace {
// The device's watchdog runs from reset and would restart the checks after 2^15 cycles of the
// 3 MHz reset clock (11 ms), long before they are done: held first thing. Its control register
// is 16-bit; a write needs the password in the upper byte. (On QEMU's mps2-an386 the address is
// a UART register that ignores the write.)
constexpr uint32_t watchdogControl = 0x4000480C;
constexpr uint32_t watchdogPasswordAndHold = 0x5A00 | 0x0080;
constexpr uint32_t cpacrAddress = 0xE000ED88;         // coprocessor access control, 32-bit
constexpr uint32_t fpuFullAccess = 0xFu << 20;        // coprocessors 10 and 11, full access
constexpr uint32_t unexpectedExceptionStatus = 0xFF;  // apart from any count of failures
}  // namespace

// Referenced by nothing in the code: "used" keeps the compiler from dropping it, KEEP in the linker
// script keeps the linker from collecting it. Reserved entries are 0.
extern "C" [[gnu::used, gnu::section(".vectors")]] const Handler vectorTable[] = {
    reinterpret_cast<Handler>(initial_sp),  // 0: initial stack pointer
    resetHandler,                           // 1: reset
    unexpectedException,                    // 2: NMI
    unexpectedException,                    // 3: hard fault
    unexpectedException,                    // 4: memory-management fault
    unexpectedException,                    // 5: bus fault
    unexpectedException,                    // 6: usage fault
    nullptr,                                // 7: reserved
    nullptr,                                // 8: reserved
    nullptr,                                // 9: reserved
    nullptr,                                // 10: reserved
    unexpectedException,                    // 11: SVCall
    unexpectedException,                    // 12: debug monitor
    nullptr,                                // 13: reserved
    unexpectedException,                    // 14: PendSV
    unexpectedException,                    // 15: SysTick
};

// In assembly up to the FPU's grant (the watchdog's hold first): compiled code might use a
// floating-point register before it, which faults. The barriers make the new access rights apply to
// the very next instruction.
extern "C" [[noreturn, gnu::naked]] void resetHandler() {
    asm volatile(
        "ldr r0, =%c[watchdog]\n\t"
        "ldr r1, =%c[hold]\n\t"
        "strh r1, [r0]\n\t"
        "ldr r0, =%c[cpacr]\n\t"
        "ldr r1, [r0]\n\t"
        "orr r1, r1, %[fpu]\n\t"
        "str r1, [r0]\n\t"
        "dsb\n\t"
        "isb\n\t"
        "b startupMain\n\t"
        ".ltorg"
        :
        : [watchdog] "i"(watchdogControl), [hold] "i"(watchdogPasswordAndHold),
          [cpacr] "i"(cpacrAddress), [fpu] "i"(fpuFullAccess));
}

// The variables by volatile words: the compiler must not turn the loops into calls of a library
// this image does not have.
extern "C" void startupMain() {
    const volatile uint32_t* from = data_load;
    for (volatile uint32_t* to = data_start; to != data_end; ++to, ++from) *to = *from;
    for (volatile uint32_t* to = bss_start; to != bss_end; ++to) *to = 0;
    semihosting::exit(static_cast<uint32_t>(applicationMain()));
}

extern "C" void unexpectedException() {
    semihosting::writeText("selftest: unexpected exception\n");
    semihosting::exit(unexpectedExceptionStatus);
}
