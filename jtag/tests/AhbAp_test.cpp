#include "jtag/AhbAp.h"

#include <gtest/gtest.h>

#include "FakeMemory.h"

namespace jtag {
namespace {

using testing::FakeMemory;

constexpr std::uint32_t kByte = 0x0;
constexpr std::uint32_t kHalfword = 0x1;
constexpr std::uint32_t kWord = 0x2;
constexpr std::uint32_t kIncrement = 0x10;

class AhbApTest : public ::testing::Test {
  protected:
    std::uint32_t readRegister(std::uint8_t reg) {
        std::uint32_t value = 0xBAD;
        EXPECT_EQ(ap.read(reg, value), MemoryStatus::Ok) << std::hex << unsigned{reg};
        return value;
    }
    void writeRegister(std::uint8_t reg, std::uint32_t value) {
        EXPECT_EQ(ap.write(reg, value), MemoryStatus::Ok) << std::hex << unsigned{reg};
    }

    FakeMemory memory;
    AhbAp ap{memory, FakeMemory::kRomTable};
};

TEST_F(AhbApTest, IdentifiesAsAnAhbMemoryAccessPortWithTheRomTable) {
    EXPECT_EQ(readRegister(AhbAp::kIdr), 0x04770001u);
    EXPECT_EQ(readRegister(AhbAp::kBase), 0xE00FF003u);
    EXPECT_EQ(readRegister(AhbAp::kCfg), 0u);
    EXPECT_EQ(readRegister(AhbAp::kCsw), 0x03000042u);
    writeRegister(AhbAp::kIdr, 0);  // read-only
    writeRegister(AhbAp::kBase, 0);
    EXPECT_EQ(readRegister(AhbAp::kIdr), 0x04770001u);
    EXPECT_EQ(readRegister(AhbAp::kBase), 0xE00FF003u);
    EXPECT_EQ(readRegister(0x08), 0u);  // reserved
}

struct CswCase {
    std::uint32_t written;
    std::uint32_t readBack;
};

TEST_F(AhbApTest, CswTakesOnlyWhatThePortHas) {
    const CswCase cases[] = {
        {0x00000000, 0x00000040},  // byte, no increment; DeviceEn stays
        {0x00000011, 0x00000051},  // halfword, single increment
        {0x23000012, 0x23000052},  // word, single increment, bus attributes kept
        {0x00000022, 0x00000052},  // packed increment is not there: the old mode stays
        {0x00000033, 0x00000052},  // reserved size and increment: both stay
        {0x000000C0, 0x00000040},  // DeviceEn and TrInProg are the port's own
    };
    for (const CswCase& c : cases) {
        writeRegister(AhbAp::kCsw, c.written);
        EXPECT_EQ(readRegister(AhbAp::kCsw), c.readBack) << std::hex << c.written;
    }
}

struct LaneCase {
    std::uint32_t size;
    std::uint32_t address;
    std::uint32_t drw;  // as read, with the data on the address's byte lanes
};

TEST_F(AhbApTest, SubWordDataTravelsOnItsByteLanes) {
    memory.setRamWord(FakeMemory::kRamBase, 0x44332211);
    const LaneCase cases[] = {
        {kByte, 0, 0x00000011}, {kByte, 1, 0x00002200},     {kByte, 2, 0x00330000},
        {kByte, 3, 0x44000000}, {kHalfword, 0, 0x00002211}, {kHalfword, 2, 0x44330000},
        {kWord, 0, 0x44332211},
    };
    for (const LaneCase& c : cases) {
        writeRegister(AhbAp::kCsw, c.size);
        writeRegister(AhbAp::kTar, FakeMemory::kRamBase + c.address);
        EXPECT_EQ(readRegister(AhbAp::kDrw), c.drw) << c.size << " at " << c.address;
    }
    // A byte write at offset 2 takes lane 2 and leaves the others.
    writeRegister(AhbAp::kCsw, kByte);
    writeRegister(AhbAp::kTar, FakeMemory::kRamBase + 2);
    writeRegister(AhbAp::kDrw, 0xA1B2C3D4);
    EXPECT_EQ(memory.ramWord(FakeMemory::kRamBase), 0x44B22211u);
}

struct IncrementCase {
    std::uint32_t csw;
    std::uint32_t tar;
    std::uint32_t tarAfter;
};

TEST_F(AhbApTest, AutoIncrementWrapsWithinFourKilobytes) {
    const IncrementCase cases[] = {
        {kWord | kIncrement, 0x20000000, 0x20000004},
        {kHalfword | kIncrement, 0x20000002, 0x20000004},
        {kByte | kIncrement, 0x20000003, 0x20000004},
        {kWord | kIncrement, 0x200003FC, 0x20000400},  // across a 1 KB boundary
        {kWord | kIncrement, 0x20000FFC, 0x20000000},  // the end of a 4 KB block wraps
        {kWord | kIncrement, 0x20001FFC, 0x20001000},
        {kByte | kIncrement, 0x20000FFF, 0x20000000},
        {kWord, 0x20000010, 0x20000010},  // no increment
    };
    for (const IncrementCase& c : cases) {
        writeRegister(AhbAp::kCsw, c.csw);
        writeRegister(AhbAp::kTar, c.tar);
        readRegister(AhbAp::kDrw);
        EXPECT_EQ(readRegister(AhbAp::kTar), c.tarAfter) << std::hex << c.tar;
    }
}

TEST_F(AhbApTest, FaultsLeaveTarAlone) {
    struct FaultCase {
        std::uint32_t csw;
        std::uint32_t tar;
    };
    const FaultCase cases[] = {
        {kWord | kIncrement, 0x40000000},      // nothing there
        {kWord | kIncrement, 0x20000002},      // misaligned word
        {kHalfword | kIncrement, 0x20000001},  // misaligned halfword
    };
    for (const FaultCase& c : cases) {
        writeRegister(AhbAp::kCsw, c.csw);
        writeRegister(AhbAp::kTar, c.tar);
        std::uint32_t value = 0;
        EXPECT_EQ(ap.read(AhbAp::kDrw, value), MemoryStatus::Fault) << std::hex << c.tar;
        EXPECT_EQ(ap.write(AhbAp::kDrw, 0), MemoryStatus::Fault) << std::hex << c.tar;
        EXPECT_EQ(readRegister(AhbAp::kTar), c.tar);
    }
    EXPECT_EQ(memory.accesses(), 2u);  // the two at 0x40000000; misaligned ones reach nothing
}

TEST_F(AhbApTest, BankedRegistersReachTheFourWordsAtTarWithoutIncrement) {
    for (std::uint32_t k = 0; k < 4; ++k) {
        memory.setRamWord(FakeMemory::kRamBase + 0x20 + 4 * k, 0x1000 + k);
    }
    writeRegister(AhbAp::kCsw, kWord | kIncrement);
    writeRegister(AhbAp::kTar, FakeMemory::kRamBase + 0x2C);  // BDn ignore TAR's low four bits
    EXPECT_EQ(readRegister(AhbAp::kBd0), 0x1000u);
    EXPECT_EQ(readRegister(AhbAp::kBd0 + 4), 0x1001u);
    EXPECT_EQ(readRegister(AhbAp::kBd0 + 8), 0x1002u);
    EXPECT_EQ(readRegister(AhbAp::kBd3), 0x1003u);
    writeRegister(AhbAp::kBd0 + 4, 0xCAFE);
    EXPECT_EQ(memory.ramWord(FakeMemory::kRamBase + 0x24), 0xCAFEu);
    EXPECT_EQ(readRegister(AhbAp::kTar), FakeMemory::kRamBase + 0x2C);
}

TEST_F(AhbApTest, BusyMemoryLeavesTarForTheRetry) {
    writeRegister(AhbAp::kCsw, kWord | kIncrement);
    writeRegister(AhbAp::kTar, FakeMemory::kSlowRamBase);
    std::uint32_t value = 0;
    EXPECT_EQ(ap.read(AhbAp::kDrw, value), MemoryStatus::Busy);
    EXPECT_EQ(readRegister(AhbAp::kTar), FakeMemory::kSlowRamBase);
}

}  // namespace
}  // namespace jtag
