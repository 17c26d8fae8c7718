#include "board/bus/BitBand.h"

#include <array>
#include <utility>

#include "board/bus/Bus.h"
#include "board/bus/RamGuard.h"
#include "board/bus/RamWrites.h"
#include "board/engine/Emulator.h"

namespace board {

BitBand::BitBand(Target target, FaultSink& faults, Emulator& emulator, RamGuard& guard,
                 RamWrites& writes, Bus& bus)
    : Peripheral(target == Target::Sram ? "SRAM bit-band" : "peripheral bit-band", faults),
      target_(target),
      emulator_(emulator),
      guard_(guard),
      writes_(writes),
      bus_(bus) {}

std::uint32_t BitBand::aliasBase() const {
    return target_ == Target::Sram ? kSramAlias : kPeripheralAlias;
}

std::uint32_t BitBand::targetBase() const {
    return target_ == Target::Sram ? kSramTarget : kPeripheralTarget;
}

// The range must lie in the target's region, as the offsets are unsigned. For SRAM, 0x20000000 to
// 0x20000100 becomes 0x22000000 to 0x22002000: 0x100 bytes times 32.
Range BitBand::aliasOf(Target target, const Range& range) {
    const std::uint32_t alias = target == Target::Sram ? kSramAlias : kPeripheralAlias;
    const std::uint32_t base = target == Target::Sram ? kSramTarget : kPeripheralTarget;
    return {alias + (range.begin - base) * kWordsPerByte,
            alias + (range.end - base) * kWordsPerByte};
}

// Offset 0x2c of the peripheral alias is byte 0x2c / 32 = 1 and bit (0x2c / 4) % 8 = 3, so the
// name is "bit 3 of 0x40000001", followed by the register's name if the bus knows one.
std::string BitBand::registerName(std::uint32_t offset) const {
    std::string name = "bit " + std::to_string(bitOf(offset)) + " of " + hex(targetOf(offset));
    if (target_ == Target::Peripherals) {
        const std::string target = bus_.registerName(targetOf(offset));
        if (!target.empty()) name += " (" + target + ")";
    }
    return name;
}

std::uint32_t BitBand::read(std::uint32_t offset, const Access& access) {
    if (target_ == Target::Sram) return readSramBit(offset) ? 1 : 0;
    return readPeripheralBit(offset, access);
}

void BitBand::write(std::uint32_t offset, const Access& access) {
    if (target_ == Target::Sram) {
        writeSramBit(offset, access);
    } else {
        writePeripheralBit(offset, access);
    }
}

bool BitBand::readSramBit(std::uint32_t offset) {
    std::uint8_t byte = 0;
    emulator_.read(targetOf(offset), &byte, 1);
    return ((std::uint32_t{byte} >> bitOf(offset)) & 1u) != 0;
}

void BitBand::writeSramBit(std::uint32_t offset, const Access& access) {
    const std::uint32_t address = targetOf(offset);
    // A debugger may write anywhere in RAM, the program only where the guard allows.
    if (access.fromGuest() && !guard_.write(address, 1)) {
        faults().guestError(access,
                            "RAM outside the image's variables and its stack (through "
                            "the bit-band alias, at " +
                                hex(address) + ")");
        return;
    }
    std::uint8_t byte = 0;
    emulator_.read(address, &byte, 1);
    const auto mask = static_cast<std::uint8_t>(1u << bitOf(offset));
    byte = static_cast<std::uint8_t>((access.value & 1u) != 0 ? (byte | mask) : (byte & ~mask));
    // Reported before the engine's memory changes: during the call the byte there is still the old
    // one, while the report carries the new one.
    if (access.fromGuest()) writes_.report({address, 1, byte, access.pc, access.cycle});
    emulator_.write(address, &byte, 1);
}

// Probes from the widest width down, aligning the address each time. For 0x40000006 it tries 4
// bytes at 0x40000004, then 2 and then 1 at 0x40000006. A refusal of whatever kind counts as no
// register of that width.
std::pair<std::uint32_t, unsigned> BitBand::registerHolding(std::uint32_t address) {
    constexpr std::array<unsigned, 3> kWidths = {4, 2, 1};
    for (unsigned bytes : kWidths) {
        const std::uint32_t start = address & ~(bytes - 1);
        // Not a register of this width: try the next narrower one.
        if (bus_.debugRead(start, bytes).refused == Bus::Refused::No) return {start, bytes};
    }
    return {address, 0};
}

std::uint32_t BitBand::debugRead(std::uint32_t address, unsigned bytes) {
    const Bus::DebugResult read = bus_.debugRead(address, bytes);
    if (read.refused != Bus::Refused::No) throw BoardError(read.refusal);
    return read.value;
}

std::uint32_t BitBand::readPeripheralBit(std::uint32_t offset, const Access& access) {
    const std::uint32_t byte = targetOf(offset);
    const auto [address, bytes] = registerHolding(byte);
    if (bytes == 0) {
        faults().guestError(access, "no peripheral register holds the bit-band alias's bit");
        return 0;
    }
    // The probe above was a debugger's read, so for a guest this is the one read that is logged
    // and has the register's side effects.
    const std::uint32_t value =
        access.fromGuest() ? bus_.guestRead(address, bytes) : debugRead(address, bytes);
    // The byte's place in the register is added to the bit's place in the byte. Alias offset 0xc4
    // means bit 1 of the byte at 0x40000006; in a 32-bit register at 0x40000004 that is bit 8 * 2
    // + 1 = 17.
    return (value >> (8 * (byte - address) + bitOf(offset))) & 1u;
}

void BitBand::writePeripheralBit(std::uint32_t offset, const Access& access) {
    const std::uint32_t byte = targetOf(offset);
    const auto [address, bytes] = registerHolding(byte);
    if (bytes == 0) {
        faults().guestError(access, "no peripheral register holds the bit-band alias's bit");
        return;
    }
    const std::uint32_t mask = 1u << (8 * (byte - address) + bitOf(offset));
    if (access.fromGuest()) {
        // The guest's write becomes two bus accesses, a read and a write of the whole register.
        // The other bits are written back as they were read.
        const std::uint32_t value = bus_.guestRead(address, bytes);
        bus_.guestWrite(address, bytes,
                        (access.value & 1u) != 0 ? (value | mask) : (value & ~mask));
    } else {
        const std::uint32_t value = debugRead(address, bytes);
        const Bus::DebugResult written = bus_.debugWrite(
            address, bytes, (access.value & 1u) != 0 ? (value | mask) : (value & ~mask));
        // A register that can be read may still refuse a write, so the result is checked again.
        if (written.refused != Bus::Refused::No) throw BoardError(written.refusal);
    }
}

}  // namespace board
