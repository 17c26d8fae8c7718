// What the engine reports through its hooks, made guest errors or faults in the board's stop
// latch: an undefined instruction, an access to nothing or a store to flash, a RAM write outside
// the image's variables and its stack (the RAM guard, see guardRam()), and the engine's processor
// exceptions (see describeEngineException). Those the device answers with a fault (an undefined
// instruction, execution without the Thumb bit, a fetch or data access where the device has
// nothing, a fetch from an execute-never region) are faults the program takes
// (run/FaultDetection.h); an access where the device has something the board does not model
// stays a guest error: the board's gap. A guest error's line names the fault, the access
// (width, address, value) where there is one, the PC of the instruction and the cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/Types.h"
#include "board/engine/Emulator.h"
#include "board/engine/InstructionContext.h"

namespace board {

class RamGuard;
class StopLatch;

// "supervisor call (SVC) (engine exception 2): not modelled by the board".
std::string describeEngineException(std::uint32_t number);

class EngineReports final {
  public:
    // Registers the engine hooks; what they find goes to `latch`.
    EngineReports(Emulator& emulator, const InstructionContext& context, RamGuard& guard, Range ram,
                  StopLatch& latch);

    // Once RAM is mapped: the RAM guard without a memory hook, which would send every store of
    // the program through the engine's slow path. The pages wholly inside the image's variables
    // stay writable; the engine reports a store to any other page of RAM (the stack's included,
    // whose stores give the deepest stack use) to onInvalidMemory, which checks it against the
    // guard and performs it.
    void guardRam();
    // Write watchpoints in RAM, served the same way: the pages they touch are guarded too, and a
    // store whose first byte lies in one of `ranges` (the byte an engine hook's range is matched
    // by) goes to `onWrite` before the guard's check. Replaces the ranges given before; empty
    // ranges leave only the RAM guard's pages guarded.
    using WatchedWrite = std::function<void(const MemoryEvent&)>;
    void watchWrites(std::vector<Range> ranges, WatchedWrite onWrite);

  private:
    bool onInvalidInstruction();
    bool onInvalidMemory(const MemoryEvent& event);
    // A store to a guarded page: a guest error unless the guard allows it, performed either way
    // (as the hook before it let every store through); true, the engine goes on.
    bool guardedRamWrite(const MemoryEvent& event);
    // Guards exactly the pages that the RAM guard or a watched range needs, changing only those
    // whose state differs (the engine splits its mapping at every change of permissions).
    void protectPages();
    // Whether the `size` bytes from `page` need guarding.
    bool pageGuarded(std::uint32_t page, std::uint32_t size) const;
    Access accessOf(const MemoryEvent& event, bool write) const;
    // Why an access the board cannot serve is not the program's fault.
    static std::string boardGap(const Access& access);

    Emulator& emulator_;
    const InstructionContext& context_;
    RamGuard& guard_;
    Range ram_;
    StopLatch& latch_;
    std::vector<bool> guardedPages_;  // per page of RAM, as the engine has it now
    std::vector<Range> watchedWrites_;
    WatchedWrite onWatchedWrite_;
};

}  // namespace board
