// The interrupt controller's enable, pending and active registers, and its bookkeeping of level
// requests from the peripherals.
//
// Modelled: 64 external interrupts; set-enable and clear-enable (zero bits ignored), set-pending
// and clear-pending, active bits (read-only). The priority registers are a model of their own
// (Priorities.h), attached over this block's range; the exception unit chooses among the pending
// interrupts by priority. A request is level-sensitive: while a
// line is high and its interrupt is not active it is pending, so a request that still stands
// when its handler returns is taken again; a rising edge while the interrupt is active makes it
// pending as well (it is latched).
// The software trigger register (STIR) and the system exceptions belong to the exception unit
// (core/ExceptionRegisters.h, core/Exceptions.h).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "board/bus/Peripheral.h"

namespace board {

class Nvic final : public Peripheral, public IrqSink {
  public:
    static constexpr unsigned kIrqCount = 64;
    static constexpr std::uint32_t kBase = 0xE000E100;
    static constexpr std::uint32_t kSize = 0x400;
    // Register map (offsets from kBase); each bank is two 32-bit words, IRQ 0-31 and 32-63.
    static constexpr std::uint32_t kSetEnable = 0x000;
    static constexpr std::uint32_t kClearEnable = 0x080;
    static constexpr std::uint32_t kSetPending = 0x100;
    static constexpr std::uint32_t kClearPending = 0x180;
    static constexpr std::uint32_t kActive = 0x200;

    explicit Nvic(FaultSink& faults) : Peripheral("NVIC", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    void setIrqLevel(unsigned irq, bool level) override;

    // The lowest-numbered interrupt that is pending and enabled.
    std::optional<unsigned> nextPending() const;
    // Makes an interrupt pending, as a set-pending write or the software trigger does.
    void pend(unsigned irq);
    // Exception entry: pending becomes active.
    void acknowledge(unsigned irq);
    // Exception return: no longer active; pending again if its line still stands.
    void complete(unsigned irq);
    // Late arrival: the entry that made it active gave way to a more urgent one; pending again.
    void requeue(unsigned irq);

    std::uint64_t enabled() const { return enabled_; }
    std::uint64_t pending() const { return pending_; }
    std::uint64_t active() const { return active_; }
    bool level(unsigned irq) const { return (level_ >> irq) & 1u; }
    // True once a line, pending or enable bit has changed since the last call.
    bool takeChanged() { return std::exchange(changed_, false); }

  private:
    std::uint64_t* bank(std::uint32_t offset);
    void repend() { pending_ |= level_ & ~active_; }
    void touch() { changed_ = true; }

    std::uint64_t enabled_ = 0;
    std::uint64_t pending_ = 0;
    std::uint64_t active_ = 0;
    std::uint64_t level_ = 0;
    bool changed_ = true;
};

}  // namespace board
