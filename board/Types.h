// Small value types shared by every layer of the virtual board.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace board {

// Simulated time, in processor cycles since the last reset.
using Cycles = std::uint64_t;
inline constexpr Cycles kNever = std::numeric_limits<Cycles>::max();

// An address range [begin, end).
struct Range {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    // In 64 bits: an access that reaches 2^32 must not wrap round into the range.
    bool contains(std::uint32_t address, std::uint32_t size = 1) const {
        return address >= begin &&
               std::uint64_t{address} - begin + size <= std::uint64_t{end} - begin;
    }
    bool empty() const { return begin == end; }
    // The smallest range that holds both; an empty range adds nothing.
    Range hull(const Range& other) const {
        if (empty()) return other;
        if (other.empty()) return *this;
        return {begin < other.begin ? begin : other.begin, end > other.end ? end : other.end};
    }
};

// A misuse of the board from the host side (unknown symbol, unreadable ELF, failed engine call).
// Faults of the guest program are not thrown: they stop the run and are kept as a GuestError.
class BoardError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One access to a memory-mapped register, as the bus hands it to a model.
struct Access {
    enum class Origin : std::uint8_t { Guest, Debugger };
    std::uint32_t address = 0;
    unsigned width = 0;  // in bits: 8, 16 or 32
    bool write = false;
    std::uint32_t value = 0;  // the value written (writes only)
    std::uint32_t pc = 0;     // address of the instruction that made the access
    Cycles cycle = 0;
    // Debugger accesses have no side effects (no clear-on-read) and are not logged.
    Origin origin = Origin::Guest;

    bool fromGuest() const { return origin == Origin::Guest; }
};

// Why a run ended.
enum class StopReason : std::uint8_t {
    Idle,         // the core reached a branch-to-self in thread mode (runUntilIdle)
    TimeReached,  // the run's simulated-time limit
    Predicate,    // runUntil's condition became true
    Breakpoint,
    Watchpoint,
    Step,    // one instruction was executed (step)
    Halted,  // requestHalt
    Fault,   // the core entered a fault handler, and the board was asked to stop there
    Error,   // a guest error stopped the run; see Board::error()
    Exited,  // the program ended itself through semihosting; see Board::exitStatus()
};

const char* toString(StopReason reason);

// Why the device reset itself during a run.
enum class ResetCause : std::uint8_t {
    Watchdog,            // the watchdog expired
    WatchdogPassword,    // a write to the watchdog without its password
    SystemResetRequest,  // AIRCR.SYSRESETREQ: the core and the peripherals, RAM kept
    VectorReset,         // AIRCR.VECTRESET: the core alone (a debugger's reset)
};

// "watchdog", "watchdog-password", "system-reset-request", "vector-reset": the names a machine
// reads.
const char* toString(ResetCause cause);

struct ResetEvent {
    ResetCause cause;
    Cycles cycle;
};

// A fault of the program on the board: what a real device would have reset, faulted or done
// differently from what the board models. The run stops at the first one.
struct GuestError {
    std::string message;
    std::uint32_t pc = 0;
    Cycles cycle = 0;
};

// Receives guest errors: a model's refusal of the access in flight (the bus collects it), and the
// errors of the bus and the core (the board's stop latch keeps the first and stops the run).
class FaultSink {
  public:
    virtual void guestError(const Access& access, const std::string& reason) = 0;
    virtual void guestError(const std::string& message) = 0;
    // An access at another width than the register's own, and one where a model has no
    // register: guest errors like any other, but a debugger's access port learns from them where
    // the registers are.
    virtual void wrongWidth(const Access& access, const std::string& reason) {
        guestError(access, reason);
    }
    virtual void noRegister(const Access& access, const std::string& reason) {
        guestError(access, reason);
    }
    // An access the bus refused the program, with the name of the register where one is known.
    virtual void refusedAccess(const Access& access, const std::string& reason,
                               const std::string& registerName) {
        (void)registerName;
        guestError(access, reason);
    }

  protected:
    ~FaultSink() = default;
};

// Receives the level of a peripheral's interrupt line.
class IrqSink {
  public:
    virtual void setIrqLevel(unsigned irq, bool level) = 0;

  protected:
    ~IrqSink() = default;
};

// "16-bit write of 0x5a80 to 0x4000480c" or "8-bit read of 0x40004c00".
std::string describe(const Access& access);

// Hexadecimal with a 0x prefix, zero-padded to the given number of digits.
std::string hex(std::uint64_t value, int digits = 8);

}  // namespace board
