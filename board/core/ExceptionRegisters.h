// The system control block's registers that show and set the exception unit's state: ICSR,
// VTOR, SHCSR, CFSR, HFSR, MMFAR, BFAR, AFSR, and the NVIC's software trigger STIR.
//
// Modelled:
// - ICSR: VECTACTIVE (the running exception), RETTOBASE (it is the only active one), VECTPENDING
//   (the most urgent pending and enabled exception, whatever the masks), ISRPENDING (any IRQ
//   pending), PENDSTSET/CLR, PENDSVSET/CLR and NMIPENDSET; a write of a set and a clear bit
//   together does both, the clear last (the architecture leaves it UNPREDICTABLE).
// - VTOR: bits 31:7, the vector table's base for every entry.
// - SHCSR: the fault enables; the pended bits set and clear the pending state; the active bits
//   read the active state (a write that would change them stops the run: not modelled).
// - CFSR and HFSR: write-one-to-clear, at any width for CFSR (MMFSR, BFSR, UFSR are its bytes
//   and halfword); MMFAR and BFAR read and write; AFSR reads 0 and ignores writes.
// - STIR: a write of an IRQ number pends it; reads stop the run (write-only).
// Offsets count from the system control space's base, 0xE000E000.
#pragma once

#include <array>
#include <cstdint>

#include "board/Types.h"
#include "board/bus/Peripheral.h"

namespace board {

class ExceptionUnit;
class Nvic;

class ExceptionRegisters final : public Peripheral {
  public:
    static constexpr std::uint32_t kOrigin = 0xE000E000;
    // Offsets from kOrigin.
    static constexpr std::uint32_t kIcsr = 0xD04, kVtor = 0xD08;
    static constexpr std::uint32_t kShcsr = 0xD24, kCfsr = 0xD28, kHfsr = 0xD2C;
    static constexpr std::uint32_t kMmfar = 0xD34, kBfar = 0xD38, kAfsr = 0xD3C;
    static constexpr std::uint32_t kStir = 0xF00;
    static constexpr std::array<Range, 4> kWindows = {{
        {kOrigin + kIcsr, kOrigin + kVtor + 4},
        {kOrigin + kShcsr, kOrigin + kHfsr + 4},
        {kOrigin + kMmfar, kOrigin + kAfsr + 4},
        {kOrigin + kStir, kOrigin + kStir + 4},
    }};
    // ICSR.
    static constexpr std::uint32_t kVectActiveMask = 0x1FF, kRetToBase = 1u << 11;
    static constexpr unsigned kVectPendingShift = 12;
    static constexpr std::uint32_t kIsrPending = 1u << 22;
    static constexpr std::uint32_t kPendStClr = 1u << 25, kPendStSet = 1u << 26;
    static constexpr std::uint32_t kPendSvClr = 1u << 27, kPendSvSet = 1u << 28;
    static constexpr std::uint32_t kNmiPendSet = 1u << 31;
    static constexpr std::uint32_t kVtorMask = 0xFFFFFF80;
    static constexpr std::uint32_t kStirIrqMask = 0x1FF;

    ExceptionRegisters(FaultSink& faults, ExceptionUnit& unit, Nvic& nvic)
        : Peripheral("system control", faults), unit_(unit), nvic_(nvic) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    // The state lives in the exception unit, which its own reset clears.
    void reset() override {}
    std::string registerName(std::uint32_t offset) const override;

    std::uint32_t icsr() const;
    std::uint32_t shcsr() const;

  private:
    void writeIcsr(std::uint32_t value);
    void writeShcsr(const Access& access);
    // CFSR's bytes from `offset` for `width` bits, and the mask of those bits in the word.
    static std::uint32_t cfsrLane(std::uint32_t offset, unsigned width);

    ExceptionUnit& unit_;
    Nvic& nvic_;
};

}  // namespace board
