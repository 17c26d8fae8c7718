// The debugger's semihosting calls the selftest makes: BKPT 0xAB with the operation in r0 and its
// argument (a value or the address of a parameter block) in r1; the answer comes back in r0.
// A host that does not serve them (no debugger, semihosting off) takes the BKPT as a breakpoint.
#pragma once

#include <stdint.h>

namespace semihosting {

// Operation numbers.
constexpr uint32_t writeC = 0x03;        // one character, r1 points at it
constexpr uint32_t write0 = 0x04;        // a NUL-terminated string, r1 points at it
constexpr uint32_t exitExtended = 0x20;  // r1 points at {reason, status}

// The reason code of an application's own exit.
constexpr uint32_t applicationExit = 0x20026;

void writeChar(char c);
void writeText(const char* text);
// Writes a number in decimal.
void writeNumber(uint32_t value);
[[noreturn]] void exit(uint32_t status);

}  // namespace semihosting
