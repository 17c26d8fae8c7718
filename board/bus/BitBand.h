// A bit-band alias: every word of the alias region stands for one bit of the region it aliases.
// Bit b of the byte at target + n is the word at alias + 32n + 4b.
//
// A write to the alias sets the bit to bit 0 of the value written, a read gives the bit as 0 or
// 1, at any access width (the address's low two bits do not matter). Two aliases exist:
// - SRAM (0x22000000 for 0x20000000): the byte holding the bit is read and written; a program's
//   write is checked by the RAM guard like any store, and reported to a RAM write observer as
//   the one byte it changes.
// - Peripherals (0x42000000 for 0x40000000): a read-modify-write of the register holding the bit,
//   at the register's own width, through its model and the bus (so it is logged, and a read with
//   a side effect has it, as the device's own read cycle would). The register's width is found by
//   asking the model (a debugger's read, without side effects) at 32, 16 and 8 bits.
// The board maps the alias of the RAM it has and of each peripheral model's range; an alias of
// anything else is unmapped, as the addresses it stands for are.
#pragma once

#include <cstdint>

#include "board/Types.h"
#include "board/bus/Peripheral.h"

namespace board {

class Bus;
class Emulator;
class RamGuard;
class RamWrites;

class BitBand final : public Peripheral {
  public:
    static constexpr std::uint32_t kSramAlias = 0x22000000, kSramTarget = 0x20000000;
    static constexpr std::uint32_t kPeripheralAlias = 0x42000000;
    static constexpr std::uint32_t kPeripheralTarget = 0x40000000;
    static constexpr Range kPeripheralRegion{kPeripheralTarget, kPeripheralTarget + 0x100000};
    static constexpr std::uint32_t kWordsPerByte = 8 * 4;  // alias bytes per target byte

    enum class Target : std::uint8_t { Sram, Peripherals };

    BitBand(Target target, FaultSink& faults, Emulator& emulator, RamGuard& guard,
            RamWrites& writes, Bus& bus);

    // The alias address range of a target range.
    static Range aliasOf(Target target, const Range& range);
    std::uint32_t aliasBase() const;
    Target target() const { return target_; }

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override {}
    std::string registerName(std::uint32_t offset) const override;

  private:
    std::uint32_t targetBase() const;
    std::uint32_t targetOf(std::uint32_t offset) const {
        return targetBase() + offset / kWordsPerByte;
    }
    static unsigned bitOf(std::uint32_t offset) { return (offset / 4) % 8; }
    bool readSramBit(std::uint32_t offset);
    void writeSramBit(std::uint32_t offset, const Access& access);
    // The register that holds the byte at `address`: its address and width in bytes (0: none).
    std::pair<std::uint32_t, unsigned> registerHolding(std::uint32_t address);
    // A debugger's read through the bus; a refusal stops the access with its reason.
    std::uint32_t debugRead(std::uint32_t address, unsigned bytes);
    std::uint32_t readPeripheralBit(std::uint32_t offset, const Access& access);
    void writePeripheralBit(std::uint32_t offset, const Access& access);

    Target target_;
    Emulator& emulator_;
    RamGuard& guard_;
    RamWrites& writes_;
    Bus& bus_;
};

}  // namespace board
