// The flash patch and breakpoint unit (FPB): six code and two literal comparators.
//
// Modelled: FP_CTRL with NUM_CODE 6 and NUM_LIT 2; a write changes ENABLE only with KEY (bit 1)
// set, and KEY reads 0. FP_REMAP with RMPSPT (remapping supported) and its REMAP field, stored.
// FP_COMP0-7 (REPLACE, COMP, ENABLE), stored. The code comparators act as breakpoints while
// they and the unit are enabled: REPLACE 01 on the lower halfword of the word COMP names, 10 on
// the upper, 11 on both (the unit's first revision, as a Cortex-M4 has it); breakpoints() lists
// them and the change listener hears of every write that may change them. The component's
// peripheral and component IDs.
// Not modelled (stops the run, or refuses a debugger's access): remapping, that is a code
// comparator with REPLACE 00 or any literal comparator acting.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "board/bus/Peripheral.h"

namespace board {

class Fpb final : public Peripheral {
  public:
    static constexpr std::uint32_t kBase = 0xE0002000;
    static constexpr std::uint32_t kSize = 0x1000;
    static constexpr unsigned kCodeComparators = 6, kLiteralComparators = 2;
    static constexpr unsigned kComparators = kCodeComparators + kLiteralComparators;
    // Register map (offsets from kBase), all 32-bit.
    static constexpr std::uint32_t kCtrl = 0x000;
    static constexpr std::uint32_t kRemap = 0x004;
    static constexpr std::uint32_t kComp0 = 0x008;  // FP_COMPn at 0x008 + 4n
    // FP_CTRL fields.
    static constexpr std::uint32_t kEnable = 1u << 0, kKey = 1u << 1;
    static constexpr std::uint32_t kNumbers = (kLiteralComparators << 8) | (kCodeComparators << 4);
    // FP_REMAP fields.
    static constexpr std::uint32_t kRemapSupported = 1u << 29;
    static constexpr std::uint32_t kRemapField = 0x1FFFFFE0;
    // FP_COMPn fields: REPLACE 31:30, COMP 28:2, ENABLE 0.
    static constexpr std::uint32_t kCompWritable = 0xDFFFFFFD;
    static constexpr std::uint32_t kCompEnable = 1u << 0;
    static constexpr std::uint32_t kCompAddress = 0x1FFFFFFC;
    static constexpr unsigned kReplaceShift = 30;
    static constexpr std::uint32_t kReplaceRemap = 0, kReplaceLower = 1, kReplaceUpper = 2;

    explicit Fpb(FaultSink& faults) : Peripheral("FPB", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    bool enabled() const { return enabled_; }
    std::uint32_t comparator(unsigned index) const { return comparators_.at(index); }
    // The halfword addresses where the enabled code comparators stop the core, in comparator
    // order; none while the unit is disabled.
    std::vector<std::uint32_t> breakpoints() const;
    // Called after every write that may change breakpoints().
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

  private:
    // Whether `comp` would remap (not modelled) in comparator `index` of an enabled unit.
    static bool remaps(unsigned index, std::uint32_t comp);
    bool anyComparatorRemaps() const;
    void changed() {
        if (listener_) listener_();
    }

    bool enabled_ = false;
    std::uint32_t remap_ = 0;
    std::array<std::uint32_t, kComparators> comparators_{};
    std::function<void()> listener_;
};

}  // namespace board
