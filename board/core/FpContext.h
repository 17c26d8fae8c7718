// The floating-point context control registers: FPCCR, FPCAR and FPDSCR, the settings and state
// of lazy floating-point stacking that the exception unit acts on.
//
// Modelled: FPCCR resets with ASPEN and LSPEN set (the engine opens a context itself at a
// floating-point instruction, as ASPEN says); LSPEN chooses lazy stacking (the exception unit
// reserves the frame's floating-point part and fills it at the handler's first floating-point
// instruction) or stacking at entry; LSPACT, USER, THREAD, HFRDY, MMRDY, BFRDY and MONRDY as the
// last lazy entry left them. FPCAR holds the address of the reserved S0 slot (bits 31:3); FPDSCR
// the FPSCR a new context starts with (AHP, DN, FZ, RMode). All 32-bit; reserved bits read 0.
// Not modelled (a write that clears it stops the run): FPCCR.ASPEN, which the engine applies on
// its own.
// Offsets count from the system control space's base, 0xE000E000.
#pragma once

#include <array>
#include <cstdint>

#include "board/Types.h"
#include "board/bus/Peripheral.h"

namespace board {

class FpContextControl final : public Peripheral {
  public:
    static constexpr std::uint32_t kOrigin = 0xE000E000;
    static constexpr std::uint32_t kFpccr = 0xF34, kFpcar = 0xF38, kFpdscr = 0xF3C;
    static constexpr std::array<Range, 1> kWindows = {{{kOrigin + kFpccr, kOrigin + kFpdscr + 4}}};
    // FPCCR.
    static constexpr std::uint32_t kLspAct = 1u << 0, kUser = 1u << 1, kThread = 1u << 3;
    static constexpr std::uint32_t kHfRdy = 1u << 4, kMmRdy = 1u << 5, kBfRdy = 1u << 6;
    static constexpr std::uint32_t kMonRdy = 1u << 8, kLspEn = 1u << 30, kAspEn = 1u << 31;
    static constexpr std::uint32_t kFpccrBits =
        kLspAct | kUser | kThread | kHfRdy | kMmRdy | kBfRdy | kMonRdy | kLspEn | kAspEn;
    // The state a lazy entry records.
    static constexpr std::uint32_t kLazyState =
        kLspAct | kUser | kThread | kHfRdy | kMmRdy | kBfRdy | kMonRdy;
    static constexpr std::uint32_t kFpccrReset = kLspEn | kAspEn;
    static constexpr std::uint32_t kFpcarMask = 0xFFFFFFF8;
    static constexpr std::uint32_t kFpdscrMask = 0x07C00000;  // AHP, DN, FZ, RMode

    explicit FpContextControl(FaultSink& faults) : Peripheral("floating-point", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    bool lazyEnabled() const { return (fpccr_ & kLspEn) != 0; }
    bool lazyActive() const { return (fpccr_ & kLspAct) != 0; }
    std::uint32_t fpccr() const { return fpccr_; }
    std::uint32_t frameAddress() const { return fpcar_; }
    std::uint32_t defaultStatus() const { return fpdscr_; }
    // A lazy entry: the S0 slot's address and the state bits (kLazyState, LSPACT among them).
    void beginLazy(std::uint32_t s0Slot, std::uint32_t state);
    // The lazy state is settled: the registers were saved, or the frame was unstacked.
    void endLazy() { fpccr_ &= ~kLspAct; }

  private:
    std::uint32_t fpccr_ = kFpccrReset;
    std::uint32_t fpcar_ = 0;  // UNKNOWN at reset on the device; 0 here
    std::uint32_t fpdscr_ = 0;
};

}  // namespace board
