// Breakpoints and watchpoints: the addresses a run stops before, and the accesses it stops
// after. A breakpoint is looked up by the run loop before each instruction; a watchpoint is an
// engine hook on its range, which keeps the first access of the instruction and stops the run
// through the stop latch.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "board/engine/Emulator.h"
#include "board/engine/InstructionContext.h"

namespace board {

class StopLatch;

enum class WatchKind : std::uint8_t { Write, Read, Access };

struct WatchHit {
    std::uint32_t address = 0;
    unsigned size = 0;
    bool write = false;
    std::uint32_t value = 0;  // written value (writes only)
    std::uint32_t pc = 0;
};

class Breakpoints {
  public:
    Breakpoints(Emulator& emulator, const InstructionContext& context, StopLatch& latch)
        : emulator_(emulator), context_(context), latch_(latch) {}
    Breakpoints(const Breakpoints&) = delete;
    Breakpoints& operator=(const Breakpoints&) = delete;

    // Each is kept as given: 0x2ea and 0x2eb (the Thumb bit) are two breakpoints on the same
    // instruction, and removing one leaves the other.
    void add(std::uint32_t address);
    void remove(std::uint32_t address);
    bool empty() const { return breakpoints_.empty(); }
    // Whether a breakpoint lies on the instruction at `pc` (bit 0 of an address is ignored).
    bool at(std::uint32_t pc) const;

    // Stops the run after an instruction that accesses [address, address + size); throws
    // BoardError for an empty range.
    int addWatchpoint(std::uint32_t address, std::uint32_t size, WatchKind kind);
    // Throws BoardError for an id it did not give.
    void removeWatchpoint(int id);
    const std::optional<WatchHit>& lastWatchHit() const { return watchHit_; }
    void forgetWatchHit() { watchHit_.reset(); }

  private:
    struct Watchpoint {
        int id;
        uc_hook hook;
    };
    void onWatch(const MemoryEvent& event);

    Emulator& emulator_;
    const InstructionContext& context_;
    StopLatch& latch_;
    std::vector<std::uint32_t> breakpoints_;  // as given, bit 0 included
    std::vector<Watchpoint> watchpoints_;
    int nextWatchId_ = 1;
    std::optional<WatchHit> watchHit_;
};

}  // namespace board
