// The configuration registers of the system control space that hold settings: ACTLR, AIRCR, SCR
// and CCR.
//
// Modelled: reads with their reset values (CCR.STKALIGN set, as on r0p1; the others 0), and the
// settings whose effect on the board is none or is what the board does anyway, stored:
// - ACTLR: DISMCYCINT, DISDEFWBUF, DISFOLD, DISOOFP change timing and the precision of bus
//   faults only, which the board does not model.
// - AIRCR: a write without the key 0x05FA in bits 31:16 is ignored, as on the device; PRIGROUP
//   is stored (the exception unit splits priorities with it); reads give VECTKEYSTAT 0xFA05,
//   little endian. SYSRESETREQ (a system reset) and VECTRESET (the core's own reset) go to the
//   reset requester the board connects, after the rest of the write took effect.
// - SCR: SLEEPONEXIT, SLEEPDEEP and SEVONPEND, which act only in sleep (sleepOnExit() for the
//   run loop).
// - CCR: STKALIGN set (the board always aligns exception frames to 8 bytes), USERSETMPEND,
//   NONBASETHRDENA (the exception unit lets a return to thread mode with exceptions active),
//   DIV_0_TRP and UNALIGN_TRP (for the fault detection, which asks divideByZeroTraps() and
//   unalignedTraps()).
// Not modelled (a write that sets or clears them stops the run): ACTLR.DISFPCA (the engine keeps
// CONTROL.FPCA itself), AIRCR's VECTCLRACTIVE and its reset requests without a requester,
// CCR.BFHFNMIGN set, CCR.STKALIGN cleared. Reserved bits read 0 and ignore writes.
// Offsets count from the system control space's base, 0xE000E000.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "board/Types.h"
#include "board/bus/Peripheral.h"

namespace board {

class SystemConfig final : public Peripheral {
  public:
    static constexpr std::uint32_t kOrigin = 0xE000E000;
    // Offsets from kOrigin.
    static constexpr std::uint32_t kActlr = 0x008;
    static constexpr std::uint32_t kAircr = 0xD0C;
    static constexpr std::uint32_t kScr = 0xD10;
    static constexpr std::uint32_t kCcr = 0xD14;
    static constexpr std::array<Range, 2> kWindows = {{
        {kOrigin + kActlr, kOrigin + kActlr + 4},
        {kOrigin + kAircr, kOrigin + kCcr + 4},
    }};
    // AIRCR fields.
    static constexpr std::uint32_t kVectKey = 0x05FA0000, kVectKeyStat = 0xFA050000;
    static constexpr std::uint32_t kKeyMask = 0xFFFF0000;
    static constexpr unsigned kPriGroupShift = 8;
    static constexpr std::uint32_t kPriGroupMask = 7u << kPriGroupShift;
    static constexpr std::uint32_t kVectReset = 1u << 0, kVectClrActive = 1u << 1;
    static constexpr std::uint32_t kSysResetReq = 1u << 2;
    // SCR bits.
    static constexpr std::uint32_t kSleepOnExit = 1u << 1, kSleepDeep = 1u << 2;
    static constexpr std::uint32_t kSevOnPend = 1u << 4;
    // CCR bits.
    static constexpr std::uint32_t kNonBaseThrdEna = 1u << 0, kUserSetMPend = 1u << 1;
    static constexpr std::uint32_t kUnalignTrp = 1u << 3, kDiv0Trp = 1u << 4;
    static constexpr std::uint32_t kBfhfnmIgn = 1u << 8, kStkAlign = 1u << 9;
    static constexpr std::uint32_t kCcrReset = kStkAlign;
    // ACTLR bits.
    static constexpr std::uint32_t kDisMCycInt = 1u << 0, kDisDefWBuf = 1u << 1;
    static constexpr std::uint32_t kDisFold = 1u << 2, kDisFpca = 1u << 8, kDisOoFp = 1u << 9;

    explicit SystemConfig(FaultSink& faults) : Peripheral("system control", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    // Where AIRCR's reset requests go: ResetCause::SystemResetRequest or VectorReset, with the
    // access that asked (a guest's or a debugger's).
    void setResetRequester(std::function<void(ResetCause, const Access&)> requester) {
        resetRequester_ = std::move(requester);
    }

    // AIRCR.PRIGROUP, for the exception unit.
    unsigned priorityGroup() const { return priGroup_; }
    std::uint32_t scr() const { return scr_; }
    std::uint32_t ccr() const { return ccr_; }
    bool sleepOnExit() const { return (scr_ & kSleepOnExit) != 0; }
    bool divideByZeroTraps() const { return (ccr_ & kDiv0Trp) != 0; }
    bool unalignedTraps() const { return (ccr_ & kUnalignTrp) != 0; }
    std::uint32_t actlr() const { return actlr_; }

  private:
    void writeAircr(const Access& access);
    void writeScr(const Access& access);
    void writeCcr(const Access& access);
    void writeActlr(const Access& access);

    std::uint32_t actlr_ = 0;
    unsigned priGroup_ = 0;
    std::uint32_t scr_ = 0;
    std::uint32_t ccr_ = kCcrReset;
    std::function<void(ResetCause, const Access&)> resetRequester_;
};

}  // namespace board
