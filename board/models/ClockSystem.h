// The clock system: key, DCO control (CTL0) and clock selects (CTL1).
//
// Modelled: the lock (writes to CTL0/CTL1 while locked are ignored, as on the device, and
// counted); the DCO frequency from its range select (centre frequencies 1.5 MHz x 2^range, so
// range 4 is the nominal 24 MHz); the main and peripheral clocks taken from the DCO. The board's
// time base is the main clock, and the timers' peripheral clock is the same signal.
// Not modelled, and reported as guest errors when written: DCO tuning other than 0 (its step
// depends on the part's calibration), the reserved ranges 6 and 7, other CTL0 bits, main or
// peripheral clock sources other than the DCO, and their dividers other than 1. Other CTL1
// fields are kept as storage.
// The key register reads back 0x695A while unlocked and 0xA596 while locked (the board's choice).
#pragma once

#include <functional>

#include "board/bus/Peripheral.h"

namespace board {

class ClockSystem final : public Peripheral {
  public:
    // Register map (offsets from the clock system's base), all 32-bit.
    static constexpr std::uint32_t kKey = 0x00;
    static constexpr std::uint32_t kControl0 = 0x04;
    static constexpr std::uint32_t kControl1 = 0x08;
    // Key register.
    static constexpr std::uint32_t kUnlockKey = 0x695A;
    static constexpr std::uint32_t kLockedReadBack = 0xA596;
    // CTL0 fields.
    static constexpr std::uint32_t kRangeShift = 16;
    static constexpr std::uint32_t kRangeMask = 0x7u << kRangeShift;
    static constexpr std::uint32_t kTuneMask = 0x3FFu;
    static constexpr std::uint32_t kResetControl0 = 1u << kRangeShift;  // range 1: 3 MHz
    // CTL1 fields.
    static constexpr std::uint32_t kMainSelectMask = 0x7u;             // bits 2-0
    static constexpr std::uint32_t kPeripheralSelectMask = 0x7u << 4;  // bits 6-4
    static constexpr std::uint32_t kSelectDco = 0x3u;
    static constexpr std::uint32_t kMainDividerMask = 0x7u << 16;
    static constexpr std::uint32_t kPeripheralDividerMask = 0x7u << 28;
    static constexpr std::uint32_t kResetControl1 = 0x00000033;  // both clocks from the DCO, /1

    // onChange(hz) is called whenever the main clock's frequency changes.
    ClockSystem(FaultSink& faults, std::function<void(std::uint32_t)> onChange);

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    bool locked() const { return !unlocked_; }
    std::uint32_t mainClockHz() const;
    // Writes dropped because the registers were locked.
    unsigned ignoredWrites() const { return ignoredWrites_; }

  private:
    void writeControl0(const Access& access);
    void writeControl1(const Access& access);

    std::function<void(std::uint32_t)> onChange_;
    bool unlocked_ = false;
    std::uint32_t control0_ = kResetControl0;
    std::uint32_t control1_ = kResetControl1;
    unsigned ignoredWrites_ = 0;
};

}  // namespace board
