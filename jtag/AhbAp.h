// One AHB memory access port: the debugger's window on the target's memory bus.
//
// Modelled: CSW (size byte/halfword/word; auto-increment off or single), TAR, DRW, the banked
// data registers BD0-BD3, CFG (little-endian, 32-bit addresses), BASE and IDR. Each DRW or BDx
// access is one access through the MemoryPort; sub-word data travels on the byte lanes of its
// address, as on the bus. Reserved registers read as zero and ignore writes.
//
// Not modelled: packed transfers and the large-data sizes (their CSW encodings are not taken,
// so a debugger reading CSW back sees them missing), HPROT and the other bus attributes (CSW's
// upper byte is kept for reading back but changes nothing), TrInProg (accesses finish at once).
//
// How unclear points were read: a DRW or BDx access whose address is not aligned to its size
// faults without reaching memory, so the port only ever sees aligned accesses. Auto-increment
// adds the size to TAR after a successful DRW access and wraps within the 4 KB block TAR is in,
// as a Cortex-M4's AHB-AP does (the architecture allows as little as 1 KB, but debuggers for the
// core write TAR again only at 4 KB boundaries); a faulting or busy access leaves TAR alone.
// BDn accesses (TAR & ~0xF) + 4n with the size in CSW and never increment TAR.
#pragma once

#include <cstdint>

#include "jtag/MemoryPort.h"

namespace jtag {

class AhbAp {
  public:
    // Register offsets: bank (SELECT.APBANKSEL) in bits 7:4, A[3:2] in bits 3:2.
    static constexpr std::uint8_t kCsw = 0x00;
    static constexpr std::uint8_t kTar = 0x04;
    static constexpr std::uint8_t kDrw = 0x0C;
    static constexpr std::uint8_t kBd0 = 0x10;
    static constexpr std::uint8_t kBd3 = 0x1C;
    static constexpr std::uint8_t kCfg = 0xF4;
    static constexpr std::uint8_t kBase = 0xF8;
    static constexpr std::uint8_t kIdr = 0xFC;

    // CSW fields.
    static constexpr std::uint32_t kCswSizeMask = 0x7;  // 0 byte, 1 halfword, 2 word
    static constexpr std::uint32_t kCswAddrIncShift = 4;
    static constexpr std::uint32_t kCswAddrIncMask = 0x3u << kCswAddrIncShift;
    static constexpr std::uint32_t kCswAddrIncSingle = 0x1u << kCswAddrIncShift;
    static constexpr std::uint32_t kCswDeviceEn = 1u << 6;          // read-only: the bus is there
    static constexpr std::uint32_t kCswAttributeMask = 0xFF000000;  // HPROT and friends, kept
    static constexpr std::uint32_t kCswReset = 0x03000000 | kCswDeviceEn | 0x2;  // word, no inc

    // IDR: revision 0, designer ARM (JEP106 bank 4, code 0x3B), class MEM-AP, type AHB.
    static constexpr std::uint32_t kIdrValue = (0x4u << 24) | (0x3Bu << 17) | (0x8u << 13) | 0x1;
    // BASE: bit 1 says the ADIv5 format, bit 0 that a debug entry (the ROM table) is present.
    static constexpr std::uint32_t kBaseFormatAndPresent = 0x3;

    // `romTable` is the 4 KB-aligned address of the target's ROM table, reported through BASE.
    AhbAp(MemoryPort& memory, std::uint32_t romTable);

    // One AP register access at `reg` (offset as above). A read's data goes to `value`.
    MemoryStatus read(std::uint8_t reg, std::uint32_t& value);
    MemoryStatus write(std::uint8_t reg, std::uint32_t value);

  private:
    AccessSize size() const;
    MemoryStatus readMemory(std::uint32_t address, std::uint32_t& value);
    MemoryStatus writeMemory(std::uint32_t address, std::uint32_t value);
    void writeCsw(std::uint32_t value);
    void incrementTar();
    std::uint32_t bankedAddress(std::uint8_t reg) const;

    MemoryPort& memory_;
    std::uint32_t base_;
    std::uint32_t csw_ = kCswReset;
    std::uint32_t tar_ = 0;
};

}  // namespace jtag
