#include "jtag/AhbAp.h"

namespace jtag {
namespace {

// TAR increments wrap inside 4 KB, as a Cortex-M4's AHB-AP does: debuggers for the core count on
// it and set TAR again only at 4 KB boundaries.
constexpr std::uint32_t kAutoIncrementBlock = 0x1000;
constexpr std::uint32_t kBankedBlockMask = ~std::uint32_t{0xF};
constexpr std::uint32_t kBitsPerByte = 8;

bool isBanked(std::uint8_t reg) {
    return reg >= AhbAp::kBd0 && reg <= AhbAp::kBd3;
}

// The low two address bits pick the byte lane: address 0x20000002 gives a shift of 16, so a
// halfword there travels in bits 31:16.
std::uint32_t laneShift(std::uint32_t address) {
    return (address & 0x3) * kBitsPerByte;
}

// Relies on the enumerator's value being the width in bytes: a halfword gives (1 << 16) - 1 =
// 0xFFFF. Word is handled apart because shifting a 32-bit value by 32 is undefined.
std::uint32_t sizeMask(AccessSize size) {
    return size == AccessSize::Word ? 0xFFFFFFFF : (1u << (static_cast<unsigned>(size) * 8)) - 1;
}

}  // namespace

// The low 12 bits of the address are cleared first, so they cannot mix with the flag bits of BASE.
AhbAp::AhbAp(MemoryPort& memory, std::uint32_t romTable)
    : memory_(memory), base_((romTable & ~std::uint32_t{0xFFF}) | kBaseFormatAndPresent) {}

MemoryStatus AhbAp::read(std::uint8_t reg, std::uint32_t& value) {
    value = 0;
    if (isBanked(reg)) return readMemory(bankedAddress(reg), value);
    switch (reg) {
        case kCsw:
            value = csw_;
            return MemoryStatus::Ok;
        case kTar:
            value = tar_;
            return MemoryStatus::Ok;
        case kDrw: {
            const MemoryStatus status = readMemory(tar_, value);
            if (status == MemoryStatus::Ok) incrementTar();
            return status;
        }
        case kCfg:
            return MemoryStatus::Ok;  // little-endian, 32-bit addresses: all zero
        case kBase:
            value = base_;
            return MemoryStatus::Ok;
        case kIdr:
            value = kIdrValue;
            return MemoryStatus::Ok;
        default:
            return MemoryStatus::Ok;  // reserved: reads as zero
    }
}

MemoryStatus AhbAp::write(std::uint8_t reg, std::uint32_t value) {
    if (isBanked(reg)) return writeMemory(bankedAddress(reg), value);
    switch (reg) {
        case kCsw:
            writeCsw(value);
            return MemoryStatus::Ok;
        case kTar:
            tar_ = value;
            return MemoryStatus::Ok;
        case kDrw: {
            const MemoryStatus status = writeMemory(tar_, value);
            if (status == MemoryStatus::Ok) incrementTar();
            return status;
        }
        default:
            return MemoryStatus::Ok;  // read-only or reserved: the write is ignored
    }
}

AccessSize AhbAp::size() const {
    switch (csw_ & kCswSizeMask) {
        case 0:
            return AccessSize::Byte;
        case 1:
            return AccessSize::Halfword;
        default:
            return AccessSize::Word;  // writeCsw takes no other encoding
    }
}

// Fills `value` on success only; read() has zeroed it beforehand, so a faulting or busy access
// yields 0.
MemoryStatus AhbAp::readMemory(std::uint32_t address, std::uint32_t& value) {
    const AccessSize width = size();
    if (address % static_cast<std::uint32_t>(width) != 0) return MemoryStatus::Fault;
    std::uint32_t data = 0;
    const MemoryStatus status = memory_.read(address, width, data);
    if (status == MemoryStatus::Ok) value = (data & sizeMask(width)) << laneShift(address);
    return status;
}

MemoryStatus AhbAp::writeMemory(std::uint32_t address, std::uint32_t value) {
    const AccessSize width = size();
    if (address % static_cast<std::uint32_t>(width) != 0) return MemoryStatus::Fault;
    // Undoes the lane shift: a byte write of 0x0000AB00 to an address ending in 1 passes 0xAB to
    // the memory.
    return memory_.write(address, width, (value >> laneShift(address)) & sizeMask(width));
}

void AhbAp::writeCsw(std::uint32_t value) {
    // DeviceEn lies outside the three cleared fields and so survives every write. From the reset
    // value 0x03000042, writing 0x23000053 gives 0x23000052: size 3 is refused, single increment
    // is taken.
    std::uint32_t next = csw_ & ~(kCswAttributeMask | kCswSizeMask | kCswAddrIncMask);
    next |= value & kCswAttributeMask;
    // Sizes and increment modes the port lacks are not taken; the field keeps its old value.
    const std::uint32_t sizeField = value & kCswSizeMask;
    next |= sizeField <= 2 ? sizeField : (csw_ & kCswSizeMask);
    const std::uint32_t incField = value & kCswAddrIncMask;
    next |= incField <= kCswAddrIncSingle ? incField : (csw_ & kCswAddrIncMask);
    csw_ = next;
}

void AhbAp::incrementTar() {
    if ((csw_ & kCswAddrIncMask) != kCswAddrIncSingle) return;
    const std::uint32_t block = tar_ & ~(kAutoIncrementBlock - 1);
    // Only the offset wraps: a word access at 0x20000FFC takes TAR back to 0x20000000, not on to
    // 0x20001000.
    const std::uint32_t offset = (tar_ + static_cast<std::uint32_t>(size())) % kAutoIncrementBlock;
    tar_ = block | offset;
}

std::uint32_t AhbAp::bankedAddress(std::uint8_t reg) const {
    // Register offsets already step by 4, so with TAR at 0x20000014 offset 0x18 reaches
    // 0x20000018.
    return (tar_ & kBankedBlockMask) + (reg - kBd0);
}

}  // namespace jtag
