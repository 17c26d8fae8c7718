// The system control space and the debug components as a debugger reads them from reset: every
// value a literal from the core's documentation, read through the board's memory access (no side
// effects), and their behaviour on writes.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"

namespace board::testing {
namespace {

struct ResetValue {
    const char* name;
    std::uint32_t address;
    std::uint32_t value;
};

// clang-format off
constexpr ResetValue kResetValues[] = {
    {"ICTR", 0xE000E004, 0x00000001},  {"ACTLR", 0xE000E008, 0x00000000},
    {"SYST_CSR", 0xE000E010, 0x00000000}, {"SYST_RVR", 0xE000E014, 0x00000000},
    {"SYST_CVR", 0xE000E018, 0x00000000}, {"SYST_CALIB", 0xE000E01C, 0x40000000},
    {"CPUID", 0xE000ED00, 0x410FC241}, {"AIRCR", 0xE000ED0C, 0xFA050000},
    {"SCR", 0xE000ED10, 0x00000000},   {"CCR", 0xE000ED14, 0x00000200},
    {"SHPR1", 0xE000ED18, 0x00000000}, {"SHPR3", 0xE000ED20, 0x00000000},
    {"ICSR", 0xE000ED04, 0x00000000},  {"VTOR", 0xE000ED08, 0x00000000},
    {"SHCSR", 0xE000ED24, 0x00000000}, {"CFSR", 0xE000ED28, 0x00000000},
    {"HFSR", 0xE000ED2C, 0x00000000},  {"DFSR", 0xE000ED30, 0x00000000},
    {"MMFAR", 0xE000ED34, 0x00000000}, {"BFAR", 0xE000ED38, 0x00000000},
    {"AFSR", 0xE000ED3C, 0x00000000},
    {"ID_PFR0", 0xE000ED40, 0x00000030}, {"ID_PFR1", 0xE000ED44, 0x00000200},
    {"ID_DFR0", 0xE000ED48, 0x00100000}, {"ID_AFR0", 0xE000ED4C, 0x00000000},
    {"ID_MMFR0", 0xE000ED50, 0x00100030}, {"ID_MMFR1", 0xE000ED54, 0x00000000},
    {"ID_MMFR2", 0xE000ED58, 0x01000000}, {"ID_MMFR3", 0xE000ED5C, 0x00000000},
    {"ID_ISAR0", 0xE000ED60, 0x01141110}, {"ID_ISAR1", 0xE000ED64, 0x02111000},
    {"ID_ISAR2", 0xE000ED68, 0x21112231}, {"ID_ISAR3", 0xE000ED6C, 0x01111110},
    {"ID_ISAR4", 0xE000ED70, 0x01310132},
    {"DHCSR", 0xE000EDF0, 0x02000000},  // S_RESET_ST
    {"DCRDR", 0xE000EDF8, 0x00000000}, {"DEMCR", 0xE000EDFC, 0x00000000},
    {"FPCCR", 0xE000EF34, 0xC0000000}, {"FPCAR", 0xE000EF38, 0x00000000},
    {"FPDSCR", 0xE000EF3C, 0x00000000},
    {"MVFR0", 0xE000EF40, 0x10110021}, {"MVFR1", 0xE000EF44, 0x11000011},
    {"MVFR2", 0xE000EF48, 0x00000000},
    {"SCS PID4", 0xE000EFD0, 0x04}, {"SCS PID0", 0xE000EFE0, 0x0C}, {"SCS PID1", 0xE000EFE4, 0xB0},
    {"SCS PID2", 0xE000EFE8, 0x0B}, {"SCS CID0", 0xE000EFF0, 0x0D}, {"SCS CID1", 0xE000EFF4, 0xE0},
    {"SCS CID2", 0xE000EFF8, 0x05}, {"SCS CID3", 0xE000EFFC, 0xB1},
    {"DWT_CTRL", 0xE0001000, 0x4D000000},  // NUMCOMP 4; no trace packets, triggers, profiling
    {"DWT_CYCCNT", 0xE0001004, 0}, {"DWT_FUNCTION3", 0xE0001058, 0},
    {"DWT PID0", 0xE0001FE0, 0x02}, {"DWT PID2", 0xE0001FE8, 0x3B}, {"DWT CID1", 0xE0001FF4, 0xE0},
    {"FP_CTRL", 0xE0002000, 0x00000260},  // 6 code and 2 literal comparators, disabled
    {"FP_REMAP", 0xE0002004, 0x20000000},  // remapping supported
    {"FP_COMP7", 0xE0002024, 0},
    {"FPB PID0", 0xE0002FE0, 0x03}, {"FPB PID2", 0xE0002FE8, 0x2B}, {"FPB CID1", 0xE0002FF4, 0xE0},
    {"ROM SCS", 0xE00FF000, 0xFFF0F003}, {"ROM DWT", 0xE00FF004, 0xFFF02003},
    {"ROM FPB", 0xE00FF008, 0xFFF03003},
    {"ROM ITM (not present)", 0xE00FF00C, 0xFFF01002},
    {"ROM TPIU (not present)", 0xE00FF010, 0xFFF41002},
    {"ROM ETM (not present)", 0xE00FF014, 0xFFF42002},
    {"ROM end", 0xE00FF018, 0x00000000}, {"ROM MEMTYPE", 0xE00FFFCC, 0x00000001},
    {"ROM PID4", 0xE00FFFD0, 0x04}, {"ROM PID0", 0xE00FFFE0, 0xC4}, {"ROM PID1", 0xE00FFFE4, 0xB4},
    {"ROM PID2", 0xE00FFFE8, 0x0B}, {"ROM PID3", 0xE00FFFEC, 0x00}, {"ROM CID0", 0xE00FFFF0, 0x0D},
    {"ROM CID1", 0xE00FFFF4, 0x10}, {"ROM CID2", 0xE00FFFF8, 0x05}, {"ROM CID3", 0xE00FFFFC, 0xB1},
};
// clang-format on

class SystemSpaceTest : public ::testing::Test {
  protected:
    Board board{program("idle_timer")};
};

TEST_F(SystemSpaceTest, ResetValuesAsADebuggerReadsThem) {
    for (const ResetValue& reg : kResetValues) {
        EXPECT_EQ(word(board, reg.address), reg.value) << reg.name << " at " << hex(reg.address);
    }
}

TEST_F(SystemSpaceTest, TheRomTableLeadsToEveryComponentItSaysIsPresent) {
    // As a debugger walks it: entries up to the end marker, each present one's CID1 a component.
    for (std::uint32_t entry = RomTable::kBase;; entry += 4) {
        const std::uint32_t value = word(board, entry);
        if (value == 0) break;
        if ((value & RomTable::kPresent) == 0) {
            const std::uint32_t base = RomTable::kBase + (value & 0xFFFFF000u);
            EXPECT_THROW(board.readMemory(base + 0xFF0, 4), BoardError) << hex(base);
            continue;
        }
        const std::uint32_t base = RomTable::kBase + (value & 0xFFFFF000u);
        EXPECT_EQ(word(board, base + 0xFF0), 0x0Du) << hex(base);
        EXPECT_EQ(word(board, base + 0xFFC), 0xB1u) << hex(base);
    }
}

TEST_F(SystemSpaceTest, DebugHaltingRegistersTakeTheKey) {
    constexpr std::uint32_t kDhcsr = 0xE000EDF0;
    setWord(board, kDhcsr, 0x00000001);  // no key: ignored
    EXPECT_EQ(word(board, kDhcsr) & 0xFFFFu, 0u);
    setWord(board, kDhcsr, 0xA05F0009);  // C_DEBUGEN, C_MASKINTS
    EXPECT_EQ(word(board, kDhcsr) & 0xFFFFu, 0x0009u);
    EXPECT_TRUE(board.debugControl().interruptsMasked());
    setWord(board, kDhcsr, 0xA05F000B);  // and C_HALT: the core halts at once
    EXPECT_EQ(word(board, kDhcsr) & (0xFFFFu | DebugControl::kSHalt),
              0x000Bu | DebugControl::kSHalt);
    setWord(board, kDhcsr, 0xA05F0000);  // debug off: it runs again
    EXPECT_EQ(word(board, kDhcsr) & (0xFFFFu | DebugControl::kSHalt), 0u);
    // The sticky reset bit stays for a debugger's bus read; the debug port's read clears it.
    EXPECT_NE(board.debugControl().takeStatus() & DebugControl::kSResetSt, 0u);
    EXPECT_EQ(word(board, kDhcsr) & DebugControl::kSResetSt, 0u);
}

TEST_F(SystemSpaceTest, RegisterTransfersReachTheCoreRegisters) {
    constexpr std::uint32_t kDcrsr = 0xE000EDF4, kDcrdr = 0xE000EDF8, kDhcsr = 0xE000EDF0;
    constexpr std::uint32_t kSelS3 = 64 + 3, kSelSpecial = 20, kSelReturnAddress = 15;
    const auto s3 = static_cast<CoreRegister>(static_cast<int>(CoreRegister::S0) + 3);
    board.writeRegister(CoreRegister::R7, 0x12345678);
    setWord(board, kDcrsr, 7);  // read R7
    EXPECT_NE(word(board, kDhcsr) & DebugControl::kSRegRdy, 0u);
    EXPECT_EQ(word(board, kDcrdr), 0x12345678u);
    setWord(board, kDcrdr, 0x3F800000);
    setWord(board, kDcrsr, DebugControl::kRegWnR | kSelS3);
    EXPECT_EQ(board.readRegister(s3), 0x3F800000u);
    // CONTROL, FAULTMASK, BASEPRI and PRIMASK packed from the top byte down.
    setWord(board, kDcrdr, 0x0000A001);
    setWord(board, kDcrsr, DebugControl::kRegWnR | kSelSpecial);
    EXPECT_EQ(board.readRegister(CoreRegister::BASEPRI), 0xA0u);
    EXPECT_EQ(board.readRegister(CoreRegister::PRIMASK), 1u);
    EXPECT_EQ(board.readRegister(CoreRegister::FAULTMASK), 0u);
    setWord(board, kDcrdr, 0);
    setWord(board, kDcrsr, kSelSpecial);
    EXPECT_EQ(word(board, kDcrdr), 0x0000A001u);
    setWord(board, kDcrsr, kSelReturnAddress);
    EXPECT_EQ(word(board, kDcrdr), board.pc());
    EXPECT_THROW(setWord(board, kDcrsr, 19), BoardError);  // no register has REGSEL 19
}

TEST_F(SystemSpaceTest, CycleCounterCountsCyclesOnlyWithTraceEnabled) {
    constexpr std::uint32_t kDemcr = 0xE000EDFC, kCtrl = 0xE0001000, kCyccnt = 0xE0001004;
    setWord(board, kCtrl, Dwt::kCycCntEna);
    ASSERT_EQ(board.runFor(100), StopReason::TimeReached);
    EXPECT_EQ(word(board, kCyccnt), 0u);  // without TRCENA it stands still
    setWord(board, kDemcr, DebugControl::kTrcEna);
    const Cycles start = board.cycles();
    ASSERT_EQ(board.runFor(1000), StopReason::TimeReached);
    // A debugger's access happens at the board's present time.
    const std::uint32_t counted = word(board, kCyccnt);
    EXPECT_EQ(counted, board.cycles() - start);
    setWord(board, kCtrl, 0);  // stopped at the same stamp
    ASSERT_EQ(board.runFor(1000), StopReason::TimeReached);
    EXPECT_EQ(word(board, kCyccnt), counted);
    setWord(board, kCyccnt, 0xFFFFFFF0);
    EXPECT_EQ(word(board, kCyccnt), 0xFFFFFFF0u);
}

TEST_F(SystemSpaceTest, ComparatorsActOnlyAsBreakpointsAndWatchpoints) {
    setWord(board, 0xE0001020, 0x20000100);  // DWT_COMP0
    setWord(board, 0xE0001024, 0xFFFFFFFF);  // DWT_MASK0 keeps 5 bits
    EXPECT_EQ(word(board, 0xE0001020), 0x20000100u);
    EXPECT_EQ(word(board, 0xE0001024), 0x1Fu);
    EXPECT_THROW(setWord(board, 0xE0001028, 4), BoardError);      // a PC match
    EXPECT_THROW(setWord(board, 0xE0001028, 0x106), BoardError);  // a data value match
    EXPECT_EQ(word(board, 0xE0001028), 0u);
    setWord(board, 0xE0001028, 6);  // a write watchpoint acts
    EXPECT_EQ(word(board, 0xE0001028), 6u);
    setWord(board, 0xE0002008, 0x00000101);  // FP_COMP0 enabled to remap, unit disabled
    EXPECT_EQ(word(board, 0xE0002008), 0x00000101u);
    setWord(board, 0xE0002000, 1);  // no KEY: ignored
    EXPECT_EQ(word(board, 0xE0002000), 0x260u);
    EXPECT_THROW(setWord(board, 0xE0002000, 3), BoardError);  // the remap would act
    setWord(board, 0xE0002008, 0x40000101);                   // a breakpoint instead
    setWord(board, 0xE0002000, 3);
    EXPECT_EQ(word(board, 0xE0002000), 0x261u);
    EXPECT_THROW(setWord(board, 0xE0002024, 0x20000101), BoardError);  // a literal remap
}

TEST_F(SystemSpaceTest, ConfigurationWritesNeedTheKeyAndRefuseWhatIsNotModelled) {
    constexpr std::uint32_t kAircr = 0xE000ED0C, kCcr = 0xE000ED14, kScr = 0xE000ED10;
    setWord(board, kAircr, 0x00000500);  // PRIGROUP 5 without the key: ignored
    EXPECT_EQ(word(board, kAircr), 0xFA050000u);
    setWord(board, kAircr, 0x05FA0500);
    EXPECT_EQ(word(board, kAircr), 0xFA050500u);
    EXPECT_EQ(board.systemConfig().priorityGroup(), 5u);
    EXPECT_THROW(setWord(board, kAircr, 0x05FA0002), BoardError);  // VECTCLRACTIVE
    setWord(board, kScr, 0x16);  // SLEEPONEXIT, SLEEPDEEP, SEVONPEND, stored
    EXPECT_EQ(word(board, kScr), 0x16u);
    EXPECT_TRUE(board.systemConfig().sleepOnExit());
    setWord(board, kCcr, 0x219);  // DIV_0_TRP, UNALIGN_TRP, NONBASETHRDENA, stored
    EXPECT_EQ(word(board, kCcr), 0x219u);
    EXPECT_TRUE(board.systemConfig().divideByZeroTraps());
    EXPECT_TRUE(board.systemConfig().unalignedTraps());
    EXPECT_THROW(setWord(board, kCcr, 0x300), BoardError);  // BFHFNMIGN
    EXPECT_THROW(setWord(board, kCcr, 0x000), BoardError);  // STKALIGN cleared
    EXPECT_EQ(word(board, kCcr), 0x219u);
    EXPECT_THROW(setWord(board, 0xE000ED00, 0), BoardError);  // CPUID is read-only
    board.reset();
    EXPECT_EQ(word(board, kAircr), 0xFA050000u);
    EXPECT_EQ(word(board, kScr), 0u);
    EXPECT_EQ(word(board, kCcr), 0x200u);
}

TEST_F(SystemSpaceTest, PeripheralBitBandAliasReachesTheRegisterAtItsWidth) {
    // Port 1's 8-bit output register at 0x40004C02 and timer 0's 16-bit CCR0 at 0x40000012.
    auto alias = [](std::uint32_t address, unsigned bit) {
        return BitBand::kPeripheralAlias + (address - BitBand::kPeripheralTarget) * 32 + bit * 4;
    };
    setWord(board, alias(0x40004C02, 5), 1);
    EXPECT_EQ(board.readMemory(0x40004C02, 1)[0], 0x20u);
    EXPECT_EQ(word(board, alias(0x40004C02, 5)), 1u);
    EXPECT_EQ(word(board, alias(0x40004C02, 4)), 0u);
    setWord(board, alias(0x40000013, 1), 1);  // bit 9 of CCR0, through its upper byte
    const std::vector<std::uint8_t> ccr0 = board.readMemory(0x40000012, 2);
    EXPECT_EQ(ccr0[0] | (ccr0[1] << 8), 0x0200);
    setWord(board, alias(0x40004C02, 5), 0);
    EXPECT_EQ(board.readMemory(0x40004C02, 1)[0], 0u);
    // An alias of a peripheral address without a model is not mapped.
    EXPECT_THROW(board.readMemory(alias(0x40020000, 0), 4), BoardError);
}

}  // namespace
}  // namespace board::testing
