#include "board/Types.h"

#include <cstdio>

namespace board {

const char* toString(ResetCause cause) {
    switch (cause) {
        case ResetCause::Watchdog:
            return "watchdog";
        case ResetCause::WatchdogPassword:
            return "watchdog-password";
        case ResetCause::SystemResetRequest:
            return "system-reset-request";
        case ResetCause::VectorReset:
            return "vector-reset";
    }
    // Each enumerator returns above, so only a value cast from outside the enum gets here.
    return "unknown";
}

const char* toString(StopReason reason) {
    switch (reason) {
        case StopReason::Idle:
            return "idle";
        case StopReason::TimeReached:
            return "time reached";
        case StopReason::Predicate:
            return "condition met";
        case StopReason::Breakpoint:
            return "breakpoint";
        case StopReason::Watchpoint:
            return "watchpoint";
        case StopReason::Step:
            return "step";
        case StopReason::Halted:
            return "halted";
        case StopReason::Fault:
            return "fault";
        case StopReason::Error:
            return "guest error";
        case StopReason::Exited:
            return "the program exited";
    }
    return "unknown";
}

// The digit count is a minimum: a value that needs more is printed in full, so hex(0x123456789)
// gives 0x123456789 despite the default of 8.
std::string hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string describe(const Access& access) {
    std::string text = std::to_string(access.width) + "-bit ";
    if (access.write) {
        // Four bits make one hex digit, so a 16-bit value is padded to 4 digits.
        text += "write of " + hex(access.value, static_cast<int>(access.width / 4)) + " to ";
    } else {
        text += "read of ";
    }
    return text + hex(access.address);
}

}  // namespace board
