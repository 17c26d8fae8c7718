#include "Semihosting.h"

namespace semihosting {
namespace {

constexpr uint32_t decimalDigits = 10;  // enough for any uint32_t

// The call itself: the registers as the convention names them, and "memory" because the host
// reads the block r1 points at and may write it.
uint32_t call(uint32_t operation, const void* argument) {
    register uint32_t r0 asm("r0") = operation;
    register const void* r1 asm("r1") = argument;
    asm volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

}  // namespace

void writeChar(char c) {
    call(writeC, &c);
}

void writeText(const char* text) {
    call(write0, text);
}

void writeNumber(uint32_t value) {
    char digits[decimalDigits + 1];
    char* at = digits + decimalDigits;
    *at = '\0';
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    writeText(at);
}

void exit(uint32_t status) {
    const uint32_t block[] = {applicationExit, status};
    call(exitExtended, block);
    // A host that does not end the program here: stay, so that nothing runs on by accident.
    for (;;) {
    }
}

}  // namespace semihosting
