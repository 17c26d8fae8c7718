// Tells an observer of every write a guest instruction makes into RAM, with the instruction's PC,
// and lets the observer refuse it: a check of who may write what, which the board itself does
// not know. A debugger's writes are not the program's and are not reported.
//
// Costs nothing without an observer: the engine hook exists only while one is set. Exception
// entry's stacking is the core's, not an instruction's, and is not reported; a store through the
// SRAM bit-band alias is, as the one byte it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/Types.h"
#include "board/engine/Emulator.h"
#include "board/engine/InstructionContext.h"

namespace board {

struct RamWrite {
    std::uint32_t address = 0;
    std::uint32_t size = 0;  // bytes
    std::uint32_t value = 0;
    std::uint32_t pc = 0;  // of the writing instruction
    Cycles cycle = 0;
};

class RamWriteObserver {
  public:
    // Nothing to let the write pass; otherwise why it is refused, and the board stops the run
    // with a guest error that gives this reason, the access, the PC and the cycle.
    virtual std::optional<std::string> onRamWrite(const RamWrite& write) = 0;

  protected:
    ~RamWriteObserver() = default;
};

class RamWrites {
  public:
    RamWrites(Emulator& emulator, const InstructionContext& context, FaultSink& faults, Range ram);
    ~RamWrites();
    RamWrites(const RamWrites&) = delete;
    RamWrites& operator=(const RamWrites&) = delete;

    // Null detaches the observer, and the engine hook with it.
    void setObserver(RamWriteObserver* observer);
    // A guest write that reached RAM by another path than the engine's own store.
    void report(const RamWrite& write);

  private:
    void onWrite(const MemoryEvent& event);

    Emulator& emulator_;
    const InstructionContext& context_;
    FaultSink& faults_;
    Range ram_;
    RamWriteObserver* observer_ = nullptr;
    std::optional<uc_hook> hook_;
};

}  // namespace board
