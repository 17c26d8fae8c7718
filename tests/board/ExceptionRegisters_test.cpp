// The registers that show and set the exception unit's state, on their own: ICSR, VTOR, SHCSR,
// the fault status registers (write-one-to-clear, CFSR at every width) and STIR.
#include "board/core/ExceptionRegisters.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

using Regs = ExceptionRegisters;
using Unit = ExceptionUnit;

// Puts the register block over a real exception unit and interrupt controller but no running
// program, so a test can set state on one side and look at it on the other. Members are built in
// the order declared: the unit needs everything above it, and the registers need the unit.
class ExceptionRegistersTest : public ::testing::Test {
  protected:
    // The block is addressed by offset while the access carries the full address, so both are
    // derived from the one offset and cannot disagree.
    void write(std::uint32_t offset, std::uint32_t value, unsigned width = 32) {
        registers.write(offset, guestWrite(Regs::kOrigin + offset, width, value));
    }
    std::uint32_t read(std::uint32_t offset, unsigned width = 32) {
        return registers.read(offset, guestRead(Regs::kOrigin + offset, width));
    }

    RecordingFaults faults;
    Emulator emulator;
    Nvic nvic{faults};
    Priorities priorities{faults};
    SystemConfig config{faults};
    FpContextControl fp{faults};
    RamGuard guard{Board::kRam, {0x2000FE00, 0x20010000}, {}};
    Unit unit{{emulator, nvic, priorities, config, fp, guard, faults, [] { return Cycles{0}; }}};
    Regs registers{faults, unit, nvic};
};

TEST_F(ExceptionRegistersTest, CfsrClearsTheOnesWrittenAtEachWidth) {
    using F = FaultStatus;
    // The flags are set in the unit directly, since a write through the register can clear them
    // but not set them. DACCVIOL and MMARVALID are bits 1 and 7, which gives 0x82 in the lowest
    // byte; PRECISERR and BFARVALID are the same two bits one byte up.
    unit.faultStatus().cfsr = F::kDaccViol | F::kMmarValid | F::kPreciseErr | F::kBfarValid |
                              F::kUndefInstr | F::kDivByZero;
    EXPECT_EQ(read(Regs::kCfsr, 8), 0x82u);         // MMFSR
    EXPECT_EQ(read(Regs::kCfsr + 1, 8), 0x82u);     // BFSR
    EXPECT_EQ(read(Regs::kCfsr + 2, 16), 0x0201u);  // UFSR
    write(Regs::kCfsr, 0x80, 8);                    // MMARVALID only
    write(Regs::kCfsr + 2, 0x0200, 16);             // DIVBYZERO only
    // The same 0x0200 as in the line before names another flag: written as a word it is bit 9,
    // while as a halfword at offset 2 it was bit 25.
    write(Regs::kCfsr, 0x00000200);                 // PRECISERR only
    EXPECT_EQ(read(Regs::kCfsr), F::kDaccViol | F::kBfarValid | F::kUndefInstr);
    write(Regs::kCfsr, 0);  // zeros leave every bit
    EXPECT_EQ(read(Regs::kCfsr), F::kDaccViol | F::kBfarValid | F::kUndefInstr);
    EXPECT_TRUE(faults.errors.empty());
}

TEST_F(ExceptionRegistersTest, HfsrClearsTheOnesWritten) {
    unit.faultStatus().hfsr = FaultStatus::kForced | FaultStatus::kVectTbl;
    write(Regs::kHfsr, FaultStatus::kForced);
    EXPECT_EQ(read(Regs::kHfsr), FaultStatus::kVectTbl);
}

TEST_F(ExceptionRegistersTest, IcsrPendsAndClearsAndShowsTheMostUrgent) {
    write(Regs::kIcsr, Regs::kPendSvSet | Regs::kPendStSet);
    // Both at priority 0: the lower number is the more urgent.
    EXPECT_EQ(read(Regs::kIcsr), Regs::kPendSvSet | Regs::kPendStSet | (14u << 12));
    // With PendSV cleared, the pending number in bits 12 and up moves from 14 to SysTick's 15.
    write(Regs::kIcsr, Regs::kPendSvClr);
    EXPECT_EQ(read(Regs::kIcsr), Regs::kPendStSet | (15u << 12));
    nvic.pend(3);  // pending but not enabled: ISRPENDING, not VECTPENDING
    // One write both pends NMI, exception 2, and clears SysTick. IRQ 3 is still pending but does
    // not compete for the number.
    write(Regs::kIcsr, Regs::kNmiPendSet | Regs::kPendStClr);
    EXPECT_EQ(read(Regs::kIcsr), Regs::kNmiPendSet | Regs::kIsrPending | (2u << 12));
    EXPECT_TRUE(unit.isPending(Unit::kNmi));
    EXPECT_FALSE(unit.isPending(Unit::kSysTick));
}

TEST_F(ExceptionRegistersTest, ShcsrKeepsTheEnablesAndPendsThroughItsPendedBits) {
    constexpr std::uint32_t kSvCallPended = 1u << 15, kUsgFaultPended = 1u << 12;
    write(Regs::kShcsr, Unit::kFaultEnables | kSvCallPended);
    EXPECT_EQ(read(Regs::kShcsr), Unit::kFaultEnables | kSvCallPended);
    EXPECT_TRUE(unit.isPending(Unit::kSvCall));
    // The pended bits take the value written, zeros included: leaving out bit 15 withdraws the
    // SVCall, where ICSR would need a separate clear bit. The enables are replaced in the same
    // way.
    write(Regs::kShcsr, Unit::kUsgFaultEna | kUsgFaultPended);
    EXPECT_EQ(read(Regs::kShcsr), Unit::kUsgFaultEna | kUsgFaultPended);
    EXPECT_FALSE(unit.isPending(Unit::kSvCall));
    EXPECT_EQ(unit.mostUrgentPending(), Unit::kUsageFault);
    EXPECT_TRUE(faults.errors.empty());
    write(Regs::kShcsr, 1u << 3);  // USGFAULTACT: an active state the unit does not have
    ASSERT_EQ(faults.errors.size(), 1u);
    // rfind with position 0 matches at the start only, so this checks how the message begins and
    // leaves its ending free.
    EXPECT_EQ(faults.errors[0].rfind("changing an exception's active state through SHCSR", 0), 0u);
}

TEST_F(ExceptionRegistersTest, StirPendsTheIrqItNames) {
    write(Regs::kStir, 7);
    EXPECT_EQ(nvic.pending(), 1u << 7);
    write(Regs::kStir, 64);
    // The value is ignored; the read is made for the error it reports.
    read(Regs::kStir);
    ASSERT_EQ(faults.errors.size(), 2u);
    EXPECT_EQ(faults.errors[0].rfind("STIR names IRQ 64, which the device does not have", 0), 0u);
    EXPECT_EQ(faults.errors[1].rfind("the system control STIR register is write-only", 0), 0u);
    EXPECT_EQ(nvic.pending(), 1u << 7);
}

TEST_F(ExceptionRegistersTest, VtorKeepsBits31To7) {
    // The low seven bits are dropped: 0x1FF becomes 0x180, so the table starts on a multiple of
    // 128 bytes.
    write(Regs::kVtor, 0x200001FF);
    EXPECT_EQ(read(Regs::kVtor), 0x20000180u);
    EXPECT_EQ(unit.vectorTable(), 0x20000180u);
}

}  // namespace
}  // namespace board::testing
