// The system control space's identification registers, all read-only: the interrupt controller
// type (ICTR), CPUID, the processor and memory feature registers ID_PFR0 to ID_ISAR4, the
// floating-point unit's MVFR0-MVFR2, and the block's own peripheral and component IDs.
//
// Values: a Cortex-M4 r0p1 with the single-precision floating-point unit and 64 external
// interrupts. MVFR2 does not exist on this core: its address reads as zero, as a reserved word.
// A write to any of them stops the run (the device ignores it; a program that writes one is
// wrong). Offsets count from the block's base, 0xE000E000; the board attaches the model at each
// window of registers below.
#pragma once

#include <array>
#include <cstdint>

#include "board/Types.h"
#include "board/bus/Peripheral.h"

namespace board {

class SystemIds final : public Peripheral {
  public:
    static constexpr std::uint32_t kOrigin = 0xE000E000;
    // Offsets from kOrigin.
    static constexpr std::uint32_t kIctr = 0x004;
    static constexpr std::uint32_t kCpuid = 0xD00;
    static constexpr std::uint32_t kFeatures = 0xD40;  // ID_PFR0, the first of 13 words
    static constexpr std::uint32_t kMvfr0 = 0xF40;     // MVFR0, MVFR1, MVFR2
    // The windows the model answers for, as [begin, end) addresses.
    static constexpr std::array<Range, 5> kWindows = {{
        {kOrigin + kIctr, kOrigin + kIctr + 4},
        {kOrigin + kCpuid, kOrigin + kCpuid + 4},
        {kOrigin + kFeatures, kOrigin + kFeatures + 13 * 4},
        {kOrigin + kMvfr0, kOrigin + kMvfr0 + 3 * 4},
        {kOrigin + 0xFD0, kOrigin + 0x1000},
    }};

    // r0p1: implementer Arm (0x41), variant 0, architecture 0xF (ARMv7-M), part 0xC24, revision 1.
    static constexpr std::uint32_t kCpuidValue = 0x410FC241;
    // INTLINESNUM: (lines / 32) - 1 for the 64 external interrupts.
    static constexpr std::uint32_t kIctrValue = 1;
    // ID_PFR0, ID_PFR1, ID_DFR0, ID_AFR0, ID_MMFR0-3, ID_ISAR0-4.
    static constexpr std::array<std::uint32_t, 13> kFeatureValues = {
        0x00000030, 0x00000200, 0x00100000, 0x00000000, 0x00100030, 0x00000000, 0x01000000,
        0x00000000, 0x01141110, 0x02111000, 0x21112231, 0x01111110, 0x01310132};
    // MVFR0: sixteen double-word registers, single precision with divide and square root, every
    // rounding mode. MVFR1: flush-to-zero, default NaN, half-precision conversion, fused
    // multiply-add. MVFR2 is reserved on this core.
    static constexpr std::array<std::uint32_t, 3> kMediaValues = {0x10110021, 0x11000011, 0};

    explicit SystemIds(FaultSink& faults) : Peripheral("system control", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override {}
    std::string registerName(std::uint32_t offset) const override;
};

}  // namespace board
