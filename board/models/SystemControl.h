// The system control block's coprocessor access control register (CPACR).
//
// Modelled: the access fields of coprocessors 10 and 11, the floating-point unit. The core asks
// fpuEnabled() before every floating-point instruction while access is not granted, and such an
// instruction stops the run, as it would raise a usage fault on the device. Software runs
// privileged, so "privileged only" access (01) counts as granted. Other fields read as zero and
// ignore writes, as the architecture defines them for a core without further coprocessors.
// Not modelled: the rest of the block (CPUID, ICSR, VTOR, AIRCR, SCR, CCR, SHPR, SHCSR, the
// fault status registers, FPCCR): accesses stop the run.
#pragma once

#include "board/bus/Peripheral.h"

namespace board {

class SystemControl final : public Peripheral {
  public:
    static constexpr std::uint32_t kBase = 0xE000ED00;
    static constexpr std::uint32_t kSize = 0x100;
    // Register map (offsets from kBase).
    static constexpr std::uint32_t kCpacr = 0x88;  // 32-bit
    static constexpr std::uint32_t kCp10Shift = 20;
    static constexpr std::uint32_t kCp11Shift = 22;
    static constexpr std::uint32_t kFpuFields = 0xFu << kCp10Shift;

    explicit SystemControl(FaultSink& faults) : Peripheral("system control", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override { cpacr_ = 0; }
    std::string registerName(std::uint32_t offset) const override;

    std::uint32_t cpacr() const { return cpacr_; }
    // Coprocessors 10 and 11 both granted (privileged or full access).
    bool fpuEnabled() const;

  private:
    std::uint32_t cpacr_ = 0;
};

}  // namespace board
