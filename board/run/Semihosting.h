// Semihosting: a BKPT 0xAB is a call from the program to its host (a debugger, a test runner)
// with the operation in r0 and its argument, a value or the address of a parameter block, in
// r1; the answer goes back in r0 and the program goes on after the BKPT. The board only finds
// the calls and hands them over: what they do (the console, files, the clock) is the host's.
//
// Off unless a host is given: then a BKPT 0xAB is a breakpoint instruction like any other.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "board/Types.h"

namespace board {

// The halfword of BKPT 0xAB in Thumb.
inline constexpr std::uint16_t kSemihostingBkpt = 0xBEAB;

// The target as a call sees it: the program's memory and the board's time.
class SemihostingTarget {
  public:
    // Throw BoardError when the range is not wholly in flash or RAM.
    virtual std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t length) = 0;
    virtual void write(std::uint32_t address, std::span<const std::uint8_t> bytes) = 0;
    virtual Cycles cycles() const = 0;
    // Simulated time since reset, and the core clock's present frequency.
    virtual double seconds() const = 0;
    virtual std::uint32_t cyclesPerSecond() const = 0;

  protected:
    ~SemihostingTarget() = default;
};

struct SemihostingReply {
    std::uint32_t r0 = 0;
    // Set when the program asked to end: its exit status. The run stops after the BKPT.
    std::optional<int> exitStatus;
};

class SemihostingHost {
  public:
    // Throws BoardError for a call it refuses (an unknown operation, a file operation it does not
    // allow): the run then stops with that guest error at the BKPT.
    virtual SemihostingReply call(std::uint32_t operation, std::uint32_t argument,
                                  SemihostingTarget& target) = 0;

  protected:
    ~SemihostingHost() = default;
};

}  // namespace board
