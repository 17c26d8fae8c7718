// Finds the semihosting calls among the BKPT instructions the core meets and serves them through
// the host (run/Semihosting.h): the call's memory is the program's flash and RAM, its time the
// board's. Without a host nothing is a call, and every BKPT stays a breakpoint instruction.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "board/Types.h"
#include "board/run/Semihosting.h"

namespace board {

class Emulator;
class Timebase;

class SemihostingTrap final : private SemihostingTarget {
  public:
    struct Parts {
        Emulator& emulator;
        Range flash;
        Range ram;
        const Timebase& timebase;
        std::function<Cycles()> cycles;
    };
    explicit SemihostingTrap(Parts parts);

    // None by default; the host must outlive its use.
    void setHost(SemihostingHost* host) { host_ = host; }
    bool enabled() const { return host_ != nullptr; }

    enum class Outcome : std::uint8_t {
        NotACall,  // another BKPT, or no host: the core's own breakpoint handling applies
        Served,    // r0 holds the answer and the PC the instruction after the BKPT
        Exited,    // the program ended; exitStatus() says how
    };
    // At a BKPT at pc, before it executes. Throws BoardError, naming the call, when the host
    // refuses it or its arguments lie outside memory.
    Outcome atBreakpoint(std::uint32_t pc);
    // The status of the program's last exit, since construction.
    const std::optional<int>& exitStatus() const { return exitStatus_; }

  private:
    // SemihostingTarget.
    std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t length) override;
    void write(std::uint32_t address, std::span<const std::uint8_t> bytes) override;
    Cycles cycles() const override { return parts_.cycles(); }
    double seconds() const override;
    std::uint32_t cyclesPerSecond() const override;
    void checkRange(std::uint32_t address, std::uint32_t length, bool writing) const;

    Parts parts_;
    SemihostingHost* host_ = nullptr;
    std::optional<int> exitStatus_;
};

}  // namespace board
