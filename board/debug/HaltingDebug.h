// Halting debug: what the debug registers make the core do. A halt, a step and a resume asked
// through DHCSR; the FPB's code comparators and BKPT instructions as breakpoints; the DWT's
// comparators as watchpoints; the reset vector catch (DEMCR.VC_CORERESET) and C_HALT held over
// a reset. On each of these debug events the core enters debug state: DHCSR.S_HALT and the
// event's DFSR bit, and the board's run calls return Halted at once, with simulated time
// standing still, until the debugger resumes it.
//
// How the architecture was read: a halt request between runs takes effect at once (the core is
// at an instruction boundary); a breakpoint stops the core before its instruction, also at the
// first instruction after a resume (a debugger steps over it with the comparator cleared); a
// watchpoint stops it after the instruction that accessed; a step runs one instruction, or takes
// the one exception entry due before it unless C_MASKINTS holds interrupts off, then halts again
// with DFSR.HALTED. A BKPT or an FPB breakpoint halts only with C_DEBUGEN set; without it
// DFSR.BKPT is set all the same and the core takes the event as a hard fault with HFSR.DEBUGEVT
// (the debug monitor, which would take it first, is not modelled and never enabled), and the run
// goes on in the handler. A DWT watchpoint without C_DEBUGEN is ignored, as its debug event is on
// the device.
// The fault vector catches (VC_HARDERR, VC_INTERR, VC_BUSERR, VC_STATERR, VC_CHKERR, VC_NOCPERR,
// VC_MMERR) halt after the entry to the handler the fault took, before its first instruction:
// VC_HARDERR for hard fault (an escalated fault too), the others for the configurable fault's
// own handler by its cause (stacking and unstacking errors and INVPC count as exception entry
// and return errors as well).
// Not modelled: the debug monitor, external debug requests (DFSR.EXTERNAL).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "board/Types.h"
#include "board/core/Fault.h"
#include "board/debug/DebugControl.h"
#include "board/run/Runner.h"

namespace board {

class Dwt;
class Emulator;
class Fpb;

class HaltingDebug final : public HaltControl {
  public:
    struct Parts {
        DebugControl& control;
        Fpb& fpb;
        Dwt& dwt;
        Runner& runner;
        Emulator& emulator;
    };

    // Connects itself to the debug registers, the comparators and the runner's BKPT handler.
    explicit HaltingDebug(Parts parts);

    bool halted() const;
    // Runs `run` (one of the runner's runs) unless the core is halted, and turns the debug
    // events that stopped it into debug state. Halted while the core is in debug state.
    StopReason run(const std::function<StopReason()>& run);

    // After a power-on reset of the models: out of debug state, no comparator acting.
    void powerOnReset();
    // After a system or core reset of a running or halted core: S_RESET_ST, then debug state
    // again if C_HALT was set, or at the reset vector if DEMCR.VC_CORERESET catches it.
    void afterReset();

    // A fault entered its handler: the vector catch.
    void faultTaken(const Fault& fault, const FaultTaken& taken);

    // HaltControl.
    void haltRequested(bool step) override;
    void resumeRequested() override;

  private:
    struct DwtWatch {
        unsigned comparator;
        int runnerId;
    };

    void enter(std::uint32_t dfsrBits);
    // The runner's question at a BKPT instruction or a breakpoint: halt, or fault (no debugger).
    Runner::BreakpointResponse breakpoint(std::uint32_t pc, BreakpointSource source);
    // Debug state for `dfsrBits` now, or before the next instruction inside a run.
    void event(std::uint32_t dfsrBits);
    // The runner's stop as the debug hardware sees it: debug state, or the stop unchanged.
    StopReason afterRun(StopReason reason);
    void step();
    void syncBreakpoints();
    void syncWatchpoints();
    std::optional<unsigned> matchingWatch() const;

    Parts parts_;
    bool running_ = false;
    // A debug event seen inside a run that the run must stop for: its DFSR bits.
    std::uint32_t pendingEvent_ = 0;
    bool breakpointInstruction_ = false;
    std::vector<std::uint32_t> breakpoints_;  // given to the runner, from the FPB
    std::vector<DwtWatch> watches_;           // given to the runner, from the DWT
    bool watchesArmed_ = false;               // given with C_DEBUGEN set
};

}  // namespace board
