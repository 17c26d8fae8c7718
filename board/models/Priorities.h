// The priority registers of the interrupts and the system handlers, as storage: the NVIC's IPR
// bytes (one per external interrupt) and SHPR1-SHPR3 (one byte per system exception 4-15).
//
// The device implements the upper 3 bits of each 8-bit field; the others read 0. Byte, halfword
// and word accesses all work, as on the device. The bytes of exceptions without a priority
// register (7-10 and 13) read 0 and ignore writes.
// What priorities do (preemption, grouping, masking by BASEPRI) belongs to the exception unit. A
// write of bits the device does not implement stores 0 there, as on the device.
// Offsets count from the system control space's base, 0xE000E000.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "board/Types.h"
#include "board/bus/Peripheral.h"
#include "board/models/Nvic.h"

namespace board {

class Priorities final : public Peripheral {
  public:
    static constexpr std::uint32_t kOrigin = 0xE000E000;
    static constexpr std::uint32_t kIrqPriority = 0x400;     // IRQ n's byte at 0x400 + n
    static constexpr std::uint32_t kSystemPriority = 0xD14;  // exception n's byte at 0xD14 + n
    static constexpr unsigned kFirstSystem = 4, kLastSystem = 15;
    static constexpr std::array<Range, 2> kWindows = {{
        {kOrigin + kIrqPriority, kOrigin + kIrqPriority + Nvic::kIrqCount},
        {kOrigin + kSystemPriority + kFirstSystem, kOrigin + kSystemPriority + kLastSystem + 1},
    }};
    // The bits of a priority byte the device implements.
    static constexpr std::uint8_t kImplemented = 0xE0;

    explicit Priorities(FaultSink& faults) : Peripheral("NVIC", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    // The priority of an external interrupt, and of system exception 4-15 (0 for those that have
    // no register).
    std::uint8_t irqPriority(unsigned irq) const { return irq_.at(irq); }
    std::uint8_t systemPriority(unsigned exception) const;
    // All of them, by IRQ and by exception number 0-15, for the choice of an exception.
    std::span<const std::uint8_t> irqPriorities() const { return irq_; }
    std::span<const std::uint8_t> systemPriorities() const { return system_; }

  private:
    // The stored byte an offset names, or nullptr for a byte that reads 0 and ignores writes.
    std::uint8_t* byteAt(std::uint32_t offset);
    bool covers(std::uint32_t offset) const;
    bool sizedAndAligned(const Access& access, std::uint32_t offset);

    std::array<std::uint8_t, Nvic::kIrqCount> irq_{};
    std::array<std::uint8_t, kLastSystem + 1> system_{};  // by exception number
};

}  // namespace board
