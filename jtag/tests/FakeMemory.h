// A stand-in for a target's memory behind the access port: RAM, a stretch of RAM that answers
// busy a few times before each access (to bring out WAIT), and a minimal ROM table with the
// identification registers a debugger reads to examine it. Everything else faults.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "jtag/MemoryPort.h"

namespace jtag::testing {

class FakeMemory final : public MemoryPort {
  public:
    static constexpr std::uint32_t kRamBase = 0x20000000;
    static constexpr std::uint32_t kRamSize = 64 * 1024;
    static constexpr std::uint32_t kSlowRamBase = 0x30000000;
    static constexpr std::uint32_t kSlowRamSize = 1024;
    // Busy answers before each slow access: the port asks once per TCK cycle, so a probe that
    // idles fewer cycles than this after an access sees WAIT.
    static constexpr unsigned kSlowBusyAnswers = 40;
    static constexpr std::uint32_t kRomTable = 0xE00FF000;

    // The ROM table's registers (offsets in its 4 KB block).
    static constexpr std::uint32_t kRomMemType = 0xFCC;  // bit 0: system memory is present
    static constexpr std::uint32_t kRomPidr4 = 0xFD0;
    static constexpr std::uint32_t kRomPidr0 = 0xFE0;
    static constexpr std::uint32_t kRomCidr0 = 0xFF0;

    FakeMemory();

    MemoryStatus read(std::uint32_t address, AccessSize size, std::uint32_t& value) override;
    MemoryStatus write(std::uint32_t address, AccessSize size, std::uint32_t value) override;

    // Word-wide peeks and pokes for tests, past the port (little-endian like the target).
    std::uint32_t ramWord(std::uint32_t address) const;
    void setRamWord(std::uint32_t address, std::uint32_t value);

    // How many accesses reached memory, faults and busy answers included.
    std::size_t accesses() const { return accesses_; }

  private:
    std::uint8_t* bytesAt(std::uint32_t address, AccessSize size);
    bool slowAnswersBusy(std::uint32_t address);

    std::vector<std::uint8_t> ram_;
    std::vector<std::uint8_t> slowRam_;
    std::vector<std::uint8_t> romTable_;
    unsigned busyLeft_ = kSlowBusyAnswers;
    std::size_t accesses_ = 0;
};

}  // namespace jtag::testing
