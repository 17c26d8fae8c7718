// A 16-bit timer with seven capture/compare channels (timers 0 and 2 of the device).
//
// Counting: clocked by the peripheral clock, which on the board is the processor clock, so one
// tick is one cycle, divided by the input divider (1, 2, 4, 8). Stop, up and continuous modes.
// Up mode counts 0, 1, ..., CCR0, 0, ...: a period of CCR0 + 1 ticks; with CCR0 = 0 the timer is
// halted, and writing a nonzero CCR0 then starts it from 0. Lowering CCR0 below the count makes
// the counter wrap to 0 at the next tick. Continuous mode counts 0 to 0xFFFF.
// Events happen when the counter *becomes* a value by counting (not when it is set by a write or
// by clear): a compare channel's flag when the counter becomes its CCRn (CCR0 included); the
// overflow flag when it wraps to 0. Clear (CTL bit 2) sets the counter and the divider
// phase to 0 and reads back 0. Any change of the counting settings restarts the divider phase
// (matters only with a divider above 1).
// Output units: modes 0 (the OUT bit) to 7, acting on equal-n (the counter becomes CCRn) and
// equal-0 (it becomes CCR0); when both happen at once equal-n acts first. Mode 7 (reset/set) is the
// PWM. Capture: on the selected edge (rising, falling, both) of the selected input (A from a pin,
// B not routed and 0, GND, VCC), CCRn takes the counter and the flag is set; a capture while
// the previous captured value has not been read sets the capture-overflow bit. Synchronisation
// to the timer clock is immediate. The synchronised capture input bit reads 0.
// Interrupts: the CCR0 request (CC0 interrupt enable and CC0 flag) and the other request (any CCn
// interrupt enable and CCn flag for n = 1..6, or overflow interrupt enable and overflow flag) are
// level lines to the NVIC, whose numbers the wiring gives. The interrupt vector register reports
// the highest-priority pending and enabled source among channels 1-6 (2, 4, ..., 12; channel 1
// highest) and the overflow (14, lowest), clears that source's flag when read, and reads 0 when
// none is pending. Not modelled (stop the run): clock sources other than the peripheral clock,
// up/down mode, the divider expansion register, writes to the interrupt vector register.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "board/bus/Peripheral.h"
#include "board/time/Timebase.h"

namespace board {

class Timer final : public Peripheral, public EventSource {
  public:
    static constexpr unsigned kChannels = 7;
    // Register map (offsets from the timer's base), all 16-bit.
    static constexpr std::uint32_t kControl = 0x00;
    static constexpr std::uint32_t kCaptureControl0 = 0x02;  // CCn control at 0x02 + 2n
    static constexpr std::uint32_t kCounter = 0x10;
    static constexpr std::uint32_t kCompare0 = 0x12;  // CCRn at 0x12 + 2n
    static constexpr std::uint32_t kExpansion = 0x20;
    static constexpr std::uint32_t kVector = 0x2E;
    // Control register fields.
    static constexpr std::uint16_t kSourceMask = 0x0300, kSourcePeripheral = 0x0200;
    static constexpr std::uint16_t kDividerMask = 0x00C0;
    static constexpr unsigned kDividerShift = 6;
    static constexpr std::uint16_t kModeMask = 0x0030;
    static constexpr std::uint16_t kModeStop = 0x0000, kModeUp = 0x0010;
    static constexpr std::uint16_t kModeContinuous = 0x0020, kModeUpDown = 0x0030;
    static constexpr std::uint16_t kClear = 0x0004;
    static constexpr std::uint16_t kOverflowEnable = 0x0002;
    static constexpr std::uint16_t kOverflowFlag = 0x0001;
    static constexpr std::uint16_t kControlBits = 0x03F3;  // everything but clear and reserved
    // Capture/compare control fields.
    static constexpr std::uint16_t kEdgeMask = 0xC000;
    static constexpr unsigned kEdgeShift = 14;
    static constexpr std::uint16_t kInputMask = 0x3000;
    static constexpr unsigned kInputShift = 12;
    static constexpr std::uint16_t kSynchronise = 0x0800;
    static constexpr std::uint16_t kCaptureMode = 0x0100;
    static constexpr std::uint16_t kOutModeMask = 0x00E0;
    static constexpr unsigned kOutModeShift = 5;
    static constexpr std::uint16_t kInterruptEnable = 0x0010;
    static constexpr std::uint16_t kInputLevel = 0x0008;  // CCI, read-only
    static constexpr std::uint16_t kOutBit = 0x0004;
    static constexpr std::uint16_t kCaptureOverflow = 0x0002;
    static constexpr std::uint16_t kFlag = 0x0001;
    static constexpr std::uint16_t kCaptureControlBits = 0xF9F7;  // writable bits
    // Interrupt vector codes.
    static constexpr std::uint16_t kVectorOverflow = 14;

    using OutputListener = std::function<void(unsigned channel, bool level, Cycles at)>;

    // ccr0Irq carries the CCR0 request, otherIrq that of channels 1-6 and the overflow.
    Timer(std::string name, unsigned ccr0Irq, unsigned otherIrq, FaultSink& faults, IrqSink& irqs);

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    // The time of the next flag or output change after the last processed time; kNever if none.
    Cycles nextEvent() const override { return next_; }
    // Processes every event up to and including `at`.
    void advanceTo(Cycles at) override;
    // Input A of a channel (a pin routed to it) has this level from `at` on.
    void setCaptureInput(unsigned channel, bool level, Cycles at);
    void setOutputListener(OutputListener listener) { outputListener_ = std::move(listener); }

    std::uint16_t counter(Cycles at) const;
    bool output(unsigned channel) const { return outputs_[channel]; }
    std::uint16_t captureControl(unsigned channel) const { return control_[channel]; }
    std::uint16_t compare(unsigned channel) const { return compare_[channel]; }
    std::uint16_t control() const { return ctl_; }

  private:
    static bool isRegister(std::uint32_t offset);
    Cycles computeNextEvent() const;
    void writeRegister(std::uint32_t offset, const Access& access);
    bool counting() const;
    std::uint32_t top() const;  // the last count before the wrap
    Cycles divider() const { return Cycles{1} << ((ctl_ & kDividerMask) >> kDividerShift); }
    std::uint64_t ticksAt(Cycles at) const { return (at - anchor_) / divider(); }
    std::uint16_t countAfter(std::uint64_t ticks) const;
    // Freezes the count at `at` and restarts the time base there, before a change of settings.
    void reanchor(Cycles at);
    void clampToTop();
    void tick(Cycles at);
    void outputEvent(unsigned channel, bool equalN, bool equal0, Cycles at);
    void setOutput(unsigned channel, bool level, Cycles at);
    bool selectedInput(unsigned channel) const;
    // Captures when the selected input's change from `before` is an edge the channel waits for.
    void inputChanged(unsigned channel, bool before, Cycles at);
    void capture(unsigned channel, Cycles at);
    void writeControl(const Access& access);
    void writeCaptureControl(unsigned channel, const Access& access);
    void writeCompare(unsigned channel, const Access& access);
    std::uint16_t readVector(const Access& access);
    void update();

    unsigned ccr0Irq_, otherIrq_;
    IrqSink& irqs_;
    OutputListener outputListener_;
    std::uint16_t ctl_ = 0;
    std::array<std::uint16_t, kChannels> control_{};
    std::array<std::uint16_t, kChannels> compare_{};
    std::array<bool, kChannels> outputs_{};
    std::array<bool, kChannels> inputA_{};
    std::array<bool, kChannels> captureUnread_{};
    std::uint16_t count_ = 0;  // the count at anchor_
    Cycles anchor_ = 0;        // where tick 0 of the current time base is
    Cycles processed_ = 0;     // events up to here are done
    Cycles next_ = kNever;     // computeNextEvent() as of the last change; moved() follows
};

}  // namespace board
