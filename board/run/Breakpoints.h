// Breakpoints and watchpoints: the addresses a run stops before, and the accesses it stops
// after. A breakpoint is looked up by the run loop before each instruction. A watchpoint keeps
// the first access of the instruction and stops the run through the stop latch; one on writes
// to RAM is served by the engine reports' page protection, any other is an engine hook on its
// range (a memory hook sends every load and store of the engine through its slow path).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "board/Types.h"
#include "board/engine/Emulator.h"
#include "board/engine/InstructionContext.h"

namespace board {

class EngineReports;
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
    // `flash`: where the run loop asks flashMark() instead of at(). `ram`: where `reports` (if
    // given) serves write watchpoints.
    Breakpoints(Emulator& emulator, const InstructionContext& context, StopLatch& latch,
                Range flash, Range ram, EngineReports* reports)
        : emulator_(emulator),
          context_(context),
          latch_(latch),
          flash_(flash),
          ram_(ram),
          reports_(reports),
          flashMarks_((flash.end - flash.begin) / 2, 0) {}
    Breakpoints(const Breakpoints&) = delete;
    Breakpoints& operator=(const Breakpoints&) = delete;

    // Each is kept as given: 0x2ea and 0x2eb (the Thumb bit) are two breakpoints on the same
    // instruction, and removing one leaves the other.
    void add(std::uint32_t address);
    void remove(std::uint32_t address);
    bool empty() const { return breakpoints_.empty(); }
    // Whether a breakpoint lies on the instruction at `pc` (bit 0 of an address is ignored).
    bool at(std::uint32_t pc) const;
    // For a flash address: 1 when a breakpoint lies there, else 0; one look, so that the run
    // loop's fast path stays fast with breakpoints elsewhere.
    std::uint8_t flashMark(std::uint32_t pc) const { return flashMarks_[(pc - flash_.begin) >> 1]; }
    // The same by the halfword's index from the start of flash.
    std::uint8_t flashMarkOf(std::size_t halfword) const { return flashMarks_[halfword]; }
    // Whether any breakpoint lies outside flash, where each instruction must ask at().
    bool anyOutsideFlash() const { return outsideFlash_ != 0; }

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
        uc_hook hook;  // 0 for one the engine reports serve
        Range ramWrites;
    };
    void onWatch(const MemoryEvent& event);
    void hit(const MemoryEvent& event, bool write);
    // Gives the engine reports the write watchpoints they serve.
    void updateRamWatch();
    void mark();

    Emulator& emulator_;
    const InstructionContext& context_;
    StopLatch& latch_;
    Range flash_;
    Range ram_;
    EngineReports* reports_;
    std::vector<std::uint8_t> flashMarks_;  // per halfword of flash
    unsigned outsideFlash_ = 0;
    std::vector<std::uint32_t> breakpoints_;  // as given, bit 0 included
    std::vector<Watchpoint> watchpoints_;
    int nextWatchId_ = 1;
    std::optional<WatchHit> watchHit_;
};

}  // namespace board
