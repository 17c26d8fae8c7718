// The core's debug registers in the system control space: DHCSR (halting control and status),
// DCRSR and DCRDR (transfers to and from the core's registers), DEMCR (trace enable, vector
// catch, the debug monitor) and DFSR (which debug events happened).
//
// Modelled:
// - DHCSR: a write takes effect only with the key 0xA05F in bits 31:16. C_DEBUGEN is set and
//   cleared by the debugger only (a program's write leaves it); C_HALT, C_STEP, C_MASKINTS and
//   C_SNAPSTALL are stored while C_DEBUGEN is set and read 0 otherwise. A write that asks for a
//   halt, a step or (clearing C_HALT, or C_DEBUGEN, while halted) a resume goes to the
//   HaltControl the board connects; with none a halt or step is refused. S_HALT is set by
//   enterDebugState(), which also sets C_HALT as the core does on entering debug state, and
//   cleared by leaveDebugState(); S_REGRDY is set once a transfer is done (at once); S_RESET_ST
//   (a reset since the last read) and S_RETIRE_ST (an instruction retired since the last read)
//   clear when the program reads DHCSR, or through takeStatus() for a debug port; a debugger's
//   bus read leaves them, as every debugger read does. S_LOCKUP reads what the lockup probe the
//   board connects says (a locked-up core stays so, the run stopped, until a reset). S_SLEEP
//   reads 0: the board does not sleep.
// - DCRSR: a debugger's write transfers between DCRDR and the register REGSEL names (R0-R12, SP,
//   LR, the return address, xPSR, MSP, PSP, CONTROL/FAULTMASK/BASEPRI/PRIMASK packed, FPSCR,
//   S0-S31) through the engine; DCRDR is a plain register.
// - DEMCR: TRCENA (reported to the trace components through the trace listener), MON_REQ and the
//   vector catch bits, stored; the halting side reads VC_CORERESET after a reset (the board takes
//   no faults, so the fault catches have nothing to catch yet).
// - DFSR: the event bits, write-one-to-clear; enterDebugState() sets them.
// Not modelled (stop the run, or refuse a debugger's access): a program's write to DCRSR (a
// transfer outside debug state is UNPREDICTABLE), REGSEL values that name no register, DEMCR's
// debug monitor (MON_EN, MON_PEND, MON_STEP).
// Reset: reset() is a power-on reset, every field 0 but S_RESET_ST; a system or core reset leaves
// these registers (they belong to the debug logic) and only sets S_RESET_ST (noteReset). Offsets
// count from the system control space's base, 0xE000E000.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "board/Types.h"
#include "board/bus/Peripheral.h"

namespace board {

class Emulator;

// What a debug port does with DHCSR's requests.
class HaltControl {
  public:
    // C_HALT (step false) or, while halted, C_STEP with C_HALT clear (step true) was written with
    // C_DEBUGEN.
    virtual void haltRequested(bool step) = 0;
    // While halted, C_HALT and C_STEP were written clear, or C_DEBUGEN was.
    virtual void resumeRequested() = 0;

  protected:
    ~HaltControl() = default;
};

class DebugControl final : public Peripheral {
  public:
    static constexpr std::uint32_t kOrigin = 0xE000E000;
    // Offsets from kOrigin.
    static constexpr std::uint32_t kDfsr = 0xD30;
    static constexpr std::uint32_t kDhcsr = 0xDF0;
    static constexpr std::uint32_t kDcrsr = 0xDF4;
    static constexpr std::uint32_t kDcrdr = 0xDF8;
    static constexpr std::uint32_t kDemcr = 0xDFC;
    static constexpr std::array<Range, 2> kWindows = {{
        {kOrigin + kDfsr, kOrigin + kDfsr + 4},
        {kOrigin + kDhcsr, kOrigin + kDemcr + 4},
    }};
    // DHCSR.
    static constexpr std::uint32_t kDebugKey = 0xA05F0000, kKeyMask = 0xFFFF0000;
    static constexpr std::uint32_t kCDebugEn = 1u << 0, kCHalt = 1u << 1, kCStep = 1u << 2;
    static constexpr std::uint32_t kCMaskInts = 1u << 3, kCSnapStall = 1u << 5;
    static constexpr std::uint32_t kSRegRdy = 1u << 16, kSHalt = 1u << 17, kSSleep = 1u << 18;
    static constexpr std::uint32_t kSLockup = 1u << 19, kSRetireSt = 1u << 24;
    static constexpr std::uint32_t kSResetSt = 1u << 25;
    // DCRSR.
    static constexpr std::uint32_t kRegWnR = 1u << 16, kRegSelMask = 0x7F;
    // DEMCR.
    static constexpr std::uint32_t kVcCoreReset = 1u << 0;
    static constexpr std::uint32_t kVcFaults = 0x7F0;  // VC_MMERR (4) to VC_HARDERR (10)
    static constexpr std::uint32_t kMonEn = 1u << 16, kMonPend = 1u << 17, kMonStep = 1u << 18;
    static constexpr std::uint32_t kMonReq = 1u << 19, kTrcEna = 1u << 24;
    // DFSR.
    static constexpr std::uint32_t kDfsrHalted = 1u << 0, kDfsrBkpt = 1u << 1;
    static constexpr std::uint32_t kDfsrDwtTrap = 1u << 2, kDfsrVCatch = 1u << 3;
    static constexpr std::uint32_t kDfsrExternal = 1u << 4, kDfsrBits = 0x1F;

    // `retired` counts the instructions the core has retired.
    DebugControl(FaultSink& faults, Emulator& emulator, std::function<std::uint64_t()> retired);

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    // For a debug port.
    void setHaltControl(HaltControl* control) { haltControl_ = control; }
    // The core entered debug state for the DFSR events given: S_HALT and C_HALT set.
    void enterDebugState(std::uint32_t dfsrBits);
    void leaveDebugState() { halted_ = false; }
    // A debug event that no debugger took (it escalated to hard fault): its DFSR bits, no halt.
    void noteEvent(std::uint32_t dfsrBits) { dfsr_ |= dfsrBits & kDfsrBits; }
    // A system or core reset happened: S_RESET_ST until the next read.
    void noteReset() { resetSeen_ = true; }
    // DHCSR as a read from the debug port sees it, which clears S_RESET_ST and S_RETIRE_ST.
    std::uint32_t takeStatus();
    // Whether the core is locked up, for DHCSR.S_LOCKUP; none: never.
    void setLockupProbe(std::function<bool()> probe) { lockedUp_ = std::move(probe); }
    // Called with TRCENA whenever a write changes it (the trace components count only with it).
    void setTraceListener(std::function<void(bool enabled, Cycles at)> listener) {
        traceListener_ = std::move(listener);
    }

    bool debugEnabled() const { return (control_ & kCDebugEn) != 0; }
    bool interruptsMasked() const { return (control_ & kCMaskInts) != 0; }
    bool halted() const { return halted_; }
    bool catchesCoreReset() const { return (demcr_ & kVcCoreReset) != 0; }
    std::uint32_t demcr() const { return demcr_; }
    bool traceEnabled() const { return (demcr_ & kTrcEna) != 0; }

  private:
    std::uint32_t status() const;
    void writeDhcsr(const Access& access);
    void transfer(const Access& access);
    void writeDemcr(const Access& access);
    std::optional<std::uint32_t> readCoreRegister(unsigned selector) const;
    bool writeCoreRegister(unsigned selector, std::uint32_t value);

    Emulator& emulator_;
    std::function<std::uint64_t()> retired_;
    HaltControl* haltControl_ = nullptr;
    std::function<void(bool, Cycles)> traceListener_;
    std::function<bool()> lockedUp_;
    std::uint32_t control_ = 0;  // DHCSR's C_ bits
    bool halted_ = false;
    bool registerReady_ = false;
    bool resetSeen_ = true;
    std::uint64_t retiredAtRead_ = 0;
    std::uint32_t dcrdr_ = 0;
    std::uint32_t demcr_ = 0;
    std::uint32_t dfsr_ = 0;
};

}  // namespace board
