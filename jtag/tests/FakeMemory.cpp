/*
 * Backs a simulated memory bus with three byte vectors: plain RAM, RAM that answers busy first,
 * and a read-only ROM table filled once in the constructor. A read or write counts itself, then
 * asks slowAnswersBusy, and only then has bytesAt turn the address into a pointer, where null
 * becomes a fault. The busy countdown is shared by reads and writes, so the answer to a slow
 * access depends on the calls before it.
 */
#include "FakeMemory.h"

#include <cstring>

namespace jtag::testing {
namespace {

constexpr std::uint32_t kRomTableSize = 0x1000;

// The ROM table's identification, a word per byte as CoreSight lays it out: PIDR4..7, PIDR0..3
// (part 0x0AB, designer JEP106 bank 4 code 0x3B, revision 0) and CIDR0..3 (preamble with class
// 1: a ROM table).
constexpr std::uint8_t kPidr4To7[] = {0x04, 0x00, 0x00, 0x00};
constexpr std::uint8_t kPidr0To3[] = {0xAB, 0xB0, 0x0B, 0x00};
constexpr std::uint8_t kCidr0To3[] = {0x0D, 0x10, 0x05, 0xB1};
constexpr std::uint8_t kMemTypeSystemMemory = 0x01;

// Spreads four bytes over four 32-bit words: each lands in the low byte of its word and the other
// three bytes stay zero. With offset 0xFF0 they go to 0xFF0, 0xFF4, 0xFF8 and 0xFFC.
void putWordBytes(std::vector<std::uint8_t>& table, std::uint32_t offset,
                  const std::uint8_t (&bytes)[4]) {
    for (std::uint32_t k = 0; k < 4; ++k) table[offset + 4 * k] = bytes[k];
}

bool inside(std::uint32_t address, AccessSize size, std::uint32_t base, std::uint32_t length) {
    // The first test keeps the subtraction from wrapping, and comparing offsets avoids an overflow
    // in address + size. For 0x10000 bytes at 0x20000000, a four-byte access at 0x2000FFFC passes
    // (0xFFFC <= 0xFFFC), while one at 0x2000FFFD faults.
    return address >= base && address - base <= length - static_cast<std::uint32_t>(size);
}

}  // namespace

FakeMemory::FakeMemory() : ram_(kRamSize), slowRam_(kSlowRamSize), romTable_(kRomTableSize) {
    // The table's first entry stays zero: the end of an empty table.
    romTable_[kRomMemType] = kMemTypeSystemMemory;
    putWordBytes(romTable_, kRomPidr4, kPidr4To7);
    putWordBytes(romTable_, kRomPidr0, kPidr0To3);
    putWordBytes(romTable_, kRomCidr0, kCidr0To3);
}

MemoryStatus FakeMemory::read(std::uint32_t address, AccessSize size, std::uint32_t& value) {
    ++accesses_;
    if (slowAnswersBusy(address)) return MemoryStatus::Busy;
    const std::uint8_t* bytes = bytesAt(address, size);
    if (bytes == nullptr) return MemoryStatus::Fault;
    // Cleared first so that a byte or halfword read comes back zero-extended. On Busy or Fault the
    // caller's value is left untouched.
    value = 0;
    std::memcpy(&value, bytes, static_cast<std::size_t>(size));  // the host is little-endian too
    return MemoryStatus::Ok;
}

MemoryStatus FakeMemory::write(std::uint32_t address, AccessSize size, std::uint32_t value) {
    ++accesses_;
    if (slowAnswersBusy(address)) return MemoryStatus::Busy;
    // Must come before bytesAt, which also finds the ROM table and would hand out a writable
    // pointer to it.
    if (inside(address, size, kRomTable, kRomTableSize)) return MemoryStatus::Fault;  // read-only
    std::uint8_t* bytes = bytesAt(address, size);
    if (bytes == nullptr) return MemoryStatus::Fault;
    std::memcpy(bytes, &value, static_cast<std::size_t>(size));
    return MemoryStatus::Ok;
}

// Goes straight to ram_, so neither the access count nor the busy countdown moves.
std::uint32_t FakeMemory::ramWord(std::uint32_t address) const {
    std::uint32_t value = 0;
    std::memcpy(&value, &ram_.at(address - kRamBase), sizeof value);
    return value;
}

void FakeMemory::setRamWord(std::uint32_t address, std::uint32_t value) {
    std::memcpy(&ram_.at(address - kRamBase), &value, sizeof value);
}

std::uint8_t* FakeMemory::bytesAt(std::uint32_t address, AccessSize size) {
    if (inside(address, size, kRamBase, kRamSize)) return &ram_[address - kRamBase];
    if (inside(address, size, kSlowRamBase, kSlowRamSize)) return &slowRam_[address - kSlowRamBase];
    if (inside(address, size, kRomTable, kRomTableSize)) return &romTable_[address - kRomTable];
    return nullptr;
}

// With the countdown at 40, the next 40 calls in the slow range return true; the 41st reloads it
// and lets the access through. Addresses outside the range leave the countdown alone.
bool FakeMemory::slowAnswersBusy(std::uint32_t address) {
    if (address < kSlowRamBase || address - kSlowRamBase >= kSlowRamSize) return false;
    if (busyLeft_ > 0) {
        --busyLeft_;
        return true;
    }
    busyLeft_ = kSlowBusyAnswers;
    return false;
}

}  // namespace jtag::testing
