// What the debug-link server needs from the thing it debugs. The server owns the protocol; a
// target only answers these calls, all made from the server's one thread while the core is
// halted, except resume(), which runs the core for one slice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace debuglink {

enum class PointKind { SoftwareBreak, HardwareBreak, WriteWatch, ReadWatch, AccessWatch };

enum class StopReason {
    Trap,           // a single step finished, or the core is halted for no other reason
    SoftwareBreak,  // about to execute an instruction at a software breakpoint
    HardwareBreak,  // about to execute an instruction at a hardware breakpoint
    Watch,          // a watched data access happened; kind and address below
    Interrupted,    // halted on the client's request
    Fault,          // the target cannot go on (for a model: a guest error); message says why
};

struct StopEvent {
    StopReason reason = StopReason::Trap;
    PointKind watchKind = PointKind::WriteWatch;  // for Watch: which kind of watchpoint fired
    std::uint32_t dataAddress = 0;                // for Watch: the start of the watched range
    std::string message;                          // for Fault: a line for the person at the client

    static StopEvent because(StopReason why) {
        StopEvent event;
        event.reason = why;
        return event;
    }
};

enum class PointResult { Done, Unsupported, NoResources };

// What became of a memory access: done, or refused with a line for the person at the client
// that names the access and why ("cannot read 2 bytes at 0x40000022: no timer 0 register at
// this address").
struct MemoryResult {
    bool done = true;
    std::string refusal;

    static MemoryResult ok() { return {}; }
    static MemoryResult refused(std::string why) { return {false, std::move(why)}; }
};

class Target {
  public:
    virtual ~Target() = default;

    // Registers by the numbers of registers.hpp; a value wider than the register is truncated.
    virtual std::optional<std::uint64_t> readRegister(unsigned number) = 0;
    virtual bool writeRegister(unsigned number, std::uint64_t value) = 0;

    // Whole accesses only: refused, and nothing changed, when any byte is outside what the target
    // lets a debugger reach. A write over several device registers may stop at one that refuses
    // the value itself (a read-only one); its refusal then says that those before it were written.
    virtual MemoryResult readMemory(std::uint32_t address, std::span<std::uint8_t> out) = 0;
    virtual MemoryResult writeMemory(std::uint32_t address, std::span<const std::uint8_t> data) = 0;

    // Executes one instruction (with whatever exception entry or return it causes).
    virtual StopEvent step() = 0;

    // Runs for one slice: a bounded stretch of simulated time, short in wall-clock terms, so the
    // server can look for the client's interrupt between slices. Returns the stop event when the
    // core stopped, nothing when it is still running. A halt request is the server not calling
    // resume() again, so simulated time stands still from then on. As on the hardware, an
    // instruction at a breakpoint stops the core before it runs even as the first one of a
    // resume; the client steps over a breakpoint by taking it out for one step.
    virtual std::optional<StopEvent> resume() = 0;

    // Breakpoints (length: the instruction size the client gives) and watchpoints (length: the
    // watched bytes). The server keeps track of what is inserted and never inserts a point twice.
    virtual PointResult insertPoint(PointKind kind, std::uint32_t address,
                                    std::uint32_t length) = 0;
    virtual bool removePoint(PointKind kind, std::uint32_t address, std::uint32_t length) = 0;

    // Resets the core and its peripherals and halts at the reset vector.
    virtual void reset() = 0;

    // A "monitor" command from the person at the client; the text to show, or nothing when the
    // target does not know the command. "help" lists the target's own commands, one a line.
    virtual std::optional<std::string> monitor(std::string_view command) = 0;

    // What happened to the target that the person at the client should hear of at once (for a
    // board: a reset it made itself, a fault), as lines of text not told before; asked after each
    // slice and step, and shown by the client as console output while the target runs.
    virtual std::string consoleOutput() { return {}; }
};

}  // namespace debuglink
