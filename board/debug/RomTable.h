// The processor's ROM table at 0xE00FF000: where a debugger finds the debug components.
//
// Entries as a Cortex-M4's table has them, in order: SCS, DWT, FPB, ITM, TPIU, ETM, then the end
// marker. Each holds the component's offset from the table (bits 31:12), the 32-bit format bit
// and the present bit; the board does not model the ITM, the TPIU and the ETM, so their entries
// say "not present" and nothing answers at their addresses. MEMTYPE says system memory is
// reachable on the bus; the table's own peripheral and component IDs. All read-only.
#pragma once

#include <array>
#include <cstdint>

#include "board/bus/Peripheral.h"

namespace board {

class RomTable final : public Peripheral {
  public:
    static constexpr std::uint32_t kBase = 0xE00FF000;
    static constexpr std::uint32_t kSize = 0x1000;
    static constexpr std::uint32_t kMemType = 0xFCC;
    static constexpr std::uint32_t kMemTypeSystemMemory = 1;
    static constexpr std::uint32_t kFormat32 = 1u << 1, kPresent = 1u << 0;

    struct Entry {
        const char* name;
        std::uint32_t base;
        bool present;
    };
    static constexpr std::array<Entry, 6> kEntries = {{
        {"SCS", 0xE000E000, true},
        {"DWT", 0xE0001000, true},
        {"FPB", 0xE0002000, true},
        {"ITM", 0xE0000000, false},
        {"TPIU", 0xE0040000, false},
        {"ETM", 0xE0041000, false},
    }};

    explicit RomTable(FaultSink& faults) : Peripheral("ROM table", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override {}
    std::string registerName(std::uint32_t offset) const override;

    // The entry word of a component at `base`.
    static constexpr std::uint32_t entryFor(std::uint32_t base, bool present) {
        return ((base - kBase) & 0xFFFFF000u) | kFormat32 | (present ? kPresent : 0);
    }
};

}  // namespace board
