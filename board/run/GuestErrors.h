// Turns what the models, the core and the engine report into guest errors: a line that names
// the fault, the access (width, address, value and register) where there is one, the PC of the
// instruction and the cycle. The runner keeps the first and stops the run.
//
// The engine's own reports come through its hooks: an undefined instruction, an access to
// nothing or a store to flash, a RAM write outside the image's variables and its stack (the RAM
// guard), and the engine's processor exceptions (see describeEngineException). Those the device
// answers with a fault (an undefined instruction, execution without the Thumb bit, a fetch or
// data access where the device has nothing, a fetch from an execute-never region) go to the
// runner as faults the program takes (run/FaultDetection.h); an access where the device has
// something the board does not model stays a guest error: the board's gap.
#pragma once

#include <cstdint>
#include <string>

#include "board/Types.h"
#include "board/engine/Unicorn.h"

namespace board {

class Bus;
class RamGuard;
class Runner;
struct InstructionContext;

// "supervisor call (SVC) (engine exception 2): not modelled by the board".
std::string describeEngineException(std::uint32_t number);

class GuestErrors final : public FaultSink {
  public:
    // Registers the engine hooks; `bus` names registers, `runner` keeps the error and the time.
    GuestErrors(Emulator& emulator, const InstructionContext& context, const Bus& bus,
                RamGuard& guard, Range ram, Runner& runner);

    void guestError(const Access& access, const std::string& reason) override;
    void guestError(const std::string& message) override;

  private:
    bool onInvalidInstruction();
    bool onInvalidMemory(const MemoryEvent& event);
    void onRamWrite(const MemoryEvent& event);
    Access accessOf(const MemoryEvent& event, bool write) const;
    // Why an access the board cannot serve is not the program's fault.
    static std::string boardGap(const Access& access);

    Emulator& emulator_;
    const InstructionContext& context_;
    const Bus& bus_;
    RamGuard& guard_;
    Runner& runner_;
};

}  // namespace board
