// The watchdog timer's control register.
//
// Modelled: the password check (a write whose upper byte is not the password would reset the
// device, so it stops the run), the hold bit, and reads that carry the read-back byte 0x69 in the
// upper half, so a careless read-modify-write without the password is caught as well.
// Not modelled: the watchdog counting. A watchdog that is not held is not timed; a write that
// releases the hold (starts it) stops the run as not modelled.
#pragma once

#include "board/bus/Peripheral.h"

namespace board {

class Watchdog final : public Peripheral {
  public:
    static constexpr std::uint32_t kBase = 0x40004800;
    static constexpr std::uint32_t kSize = 0x400;
    // Register map (offsets from kBase).
    static constexpr std::uint32_t kControl = 0x0C;  // control, 16-bit
    // Control register fields.
    static constexpr std::uint16_t kPassword = 0x5A00;  // upper byte of every write
    static constexpr std::uint16_t kReadBack = 0x6900;  // upper byte of every read
    static constexpr std::uint16_t kHold = 0x0080;
    static constexpr std::uint8_t kResetControl = 0x04;  // running, reset interval select 4

    explicit Watchdog(FaultSink& faults) : Peripheral("watchdog", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override { control_ = kResetControl; }
    std::string registerName(std::uint32_t offset) const override;

    bool held() const { return (control_ & kHold) != 0; }

  private:
    std::uint8_t control_ = kResetControl;
};

}  // namespace board
