// The system timer (SysTick): a 24-bit down counter with reload, in the system control space.
//
// Counting: on the processor clock with CSR.CLKSOURCE set; otherwise on the reference clock. The
// device's reference clock is not documented where the board's models come from, so the board
// chooses one: the processor clock divided by 8 (kReferenceDivider), counted from the last
// change of the timer's settings. CALIB says so: NOREF 0, SKEW 1 (no exact 10 ms value), TENMS 0.
// At each tick of an enabled timer the counter decrements; from 0 it loads RVR instead. When it
// becomes 0 by counting (1 to 0), COUNTFLAG is set and, with TICKINT, the SysTick exception (15)
// becomes pending. A reload value of 0 stops the counter at 0 after the next tick. COUNTFLAG clears
// when the program reads CSR (a debugger's read leaves it) and on any write to CVR, which also
// clears the counter. RVR keeps 24 bits; CSR resets to 0 (the reference clock selected), RVR and
// CVR, UNKNOWN on the device, to 0.
// The exception: the timer pends it through its ExceptionPender, the exception unit on the board;
// with none connected (a timer on its own), a count to 0 with TICKINT stops the run.
// Time is computed from the cycle of each access; only TICKINT makes the counter an event source.
#pragma once

#include <cstdint>

#include "board/bus/Peripheral.h"
#include "board/time/Timebase.h"

namespace board {

// Makes a system exception pending (the exception unit's side of SysTick, PendSV and the like).
class ExceptionPender {
  public:
    virtual void pendException(unsigned exception) = 0;

  protected:
    ~ExceptionPender() = default;
};

class SysTick final : public Peripheral, public EventSource {
  public:
    static constexpr std::uint32_t kBase = 0xE000E010;
    static constexpr std::uint32_t kSize = 0x10;
    static constexpr unsigned kException = 15;
    // Register map (offsets from kBase), all 32-bit.
    static constexpr std::uint32_t kCsr = 0x0;
    static constexpr std::uint32_t kRvr = 0x4;
    static constexpr std::uint32_t kCvr = 0x8;
    static constexpr std::uint32_t kCalib = 0xC;
    // CSR bits.
    static constexpr std::uint32_t kEnable = 1u << 0, kTickInt = 1u << 1;
    static constexpr std::uint32_t kClockSource = 1u << 2, kCountFlag = 1u << 16;
    static constexpr std::uint32_t kValueMask = 0x00FFFFFF;  // RVR and CVR
    static constexpr std::uint32_t kCalibSkew = 1u << 30;
    static constexpr std::uint32_t kCalibValue = kCalibSkew;  // NOREF 0, SKEW 1, TENMS 0
    static constexpr Cycles kReferenceDivider = 8;

    explicit SysTick(FaultSink& faults) : Peripheral("SysTick", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    Cycles nextEvent() const override { return next_; }
    void advanceTo(Cycles at) override;

    // The exception unit; nullptr for none.
    void setPender(ExceptionPender* pender) { pender_ = pender; }
    // The pending state of exception 15 as the timer left it (ICSR.PENDSTSET shows it).
    bool pending() const { return pending_; }
    void setPending(bool pending) { pending_ = pending; }

    std::uint32_t control() const { return csr_; }
    std::uint32_t reload() const { return reload_; }
    std::uint32_t current(Cycles at) const;

  private:
    Cycles divider() const { return (csr_ & kClockSource) != 0 ? 1 : kReferenceDivider; }
    bool counting() const { return (csr_ & kEnable) != 0; }
    // Ticks from the anchor to the first count to 0, or 0 when the counter never gets there.
    std::uint64_t firstZeroTick() const;
    // Counts to 0 in the ticks (0, ticks] after the anchor.
    std::uint64_t zerosWithin(std::uint64_t ticks) const;
    std::uint64_t ticksAt(Cycles at) const { return at < anchor_ ? 0 : (at - anchor_) / divider(); }
    // Freezes the counter and COUNTFLAG at `at` and counts on from there.
    void reanchor(Cycles at);
    Cycles computeNextEvent() const;
    void raise();

    ExceptionPender* pender_ = nullptr;
    std::uint32_t csr_ = 0;  // ENABLE, TICKINT, CLKSOURCE (COUNTFLAG kept apart)
    std::uint32_t reload_ = 0;
    std::uint32_t value_ = 0;  // the counter at anchor_
    Cycles anchor_ = 0;
    bool countFlag_ = false;  // set by counts up to anchor_
    Cycles processed_ = 0;    // exception requests up to here are raised
    Cycles next_ = kNever;    // every change is followed by moved()
    bool pending_ = false;
};

}  // namespace board
