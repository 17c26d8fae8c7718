// The processor exceptions the engine reports to its interrupt hook, by the numbers it uses: the
// one list that the run loop, the fault detection and the guest errors' texts share.
#pragma once

#include <cstdint>

namespace board {

enum class EngineException : std::uint32_t {
    UndefinedInstruction = 1,
    SupervisorCall = 2,  // raised with the PC after the SVC
    PrefetchAbort = 3,
    DataAbort = 4,
    BreakpointInstruction = 7,  // raised with the PC at the BKPT
    ExceptionExit = 8,          // a branch to an EXC_RETURN value in handler mode
    NoCoprocessor = 17,
    InvalidState = 18,
    Unaligned = 22,
};

constexpr bool is(std::uint32_t number, EngineException exception) {
    return number == static_cast<std::uint32_t>(exception);
}

// "supervisor call (SVC)", "unaligned access", ...; "processor exception" for a number not listed.
const char* engineExceptionName(std::uint32_t number);

}  // namespace board
