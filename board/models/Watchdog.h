// The watchdog timer: its control register and its counter.
//
// Modelled: the password (every write carries 0x5A in its upper byte; a write without it resets
// the device, as does a read-back value 0x69 written back carelessly); reads give 0x69 in the
// upper byte and the control bits, the counter clear (bit 3) reading 0. From reset it runs in
// watchdog mode with interval select 4 (2^15 clock cycles) on the sub-system master clock; the
// hold bit (7) stops the counter, which goes on from where it stood when the hold is released;
// the counter clear sets it to 0; the interval select (bits 2-0: 2^31, 2^27, 2^23, 2^19, 2^15,
// 2^13, 2^9, 2^6) applies at once, also to a count already past it. Expiry resets the device.
// The clock: the clock system runs the sub-system master clock and the processor from the same
// DCO at /1, so one watchdog tick is one processor cycle.
// Not modelled (stops the run): interval timer mode (bit 4) and the other clock sources
// (bits 6-5) while the watchdog runs.
#pragma once

#include <functional>

#include "board/bus/Peripheral.h"
#include "board/time/Timebase.h"

namespace board {

class Watchdog final : public Peripheral, public EventSource {
  public:
    // Register map (offsets from the watchdog's base).
    static constexpr std::uint32_t kControl = 0x0C;  // control, 16-bit
    // Control register fields.
    static constexpr std::uint16_t kPassword = 0x5A00;  // upper byte of every write
    static constexpr std::uint16_t kReadBack = 0x6900;  // upper byte of every read
    static constexpr std::uint8_t kHold = 0x80;
    static constexpr std::uint8_t kSourceMask = 0x60;  // 00: the sub-system master clock
    static constexpr std::uint8_t kIntervalMode = 0x10;
    static constexpr std::uint8_t kCounterClear = 0x08;
    static constexpr std::uint8_t kIntervalMask = 0x07;
    static constexpr std::uint8_t kResetControl = 0x04;  // running, 2^15 cycles

    // `now` gives the present cycle (for reset, which has no access); `onExpiry` receives the
    // reset the watchdog causes and the cycle it happens at.
    Watchdog(FaultSink& faults, std::function<Cycles()> now,
             std::function<void(ResetCause, Cycles)> onReset)
        : Peripheral("watchdog", faults), now_(std::move(now)), onReset_(std::move(onReset)) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    Cycles nextEvent() const override { return expiry_; }
    void advanceTo(Cycles at) override;

    bool held() const { return (control_ & kHold) != 0; }
    // After a reset the device made itself at `at` (the core reaches the next instruction
    // boundary a little later): the count runs from there.
    void countFrom(Cycles at) {
        since_ = at;
        schedule();
    }
    // Ticks counted at `at` since the last clear or reset.
    Cycles counter(Cycles at) const;
    // Ticks from a clear to expiry under the present interval select.
    Cycles interval() const;

  private:
    void schedule();

    std::function<Cycles()> now_;
    std::function<void(ResetCause, Cycles)> onReset_;
    std::uint8_t control_ = kResetControl;  // without the counter clear, which reads 0
    Cycles counted_ = 0;                    // ticks before `since_`
    Cycles since_ = 0;                      // counting from here while not held
    Cycles expiry_ = kNever;                // every change is followed by moved()
};

}  // namespace board
