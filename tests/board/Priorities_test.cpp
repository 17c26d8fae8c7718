// The priority registers on their own: three implemented bits, every access width.
#include "board/models/Priorities.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

// Writes and reads the priority registers at their guest addresses in 8, 16 and 32 bits, and
// checks that each field keeps just its top three bits. The stored values are also looked up by
// exception and interrupt number, and refused accesses are collected in faults.
class PrioritiesTest : public ::testing::Test {
  protected:
    void SetUp() override { priorities.reset(); }
    // The value comes before the width here, the reverse of guestWrite.
    void write(std::uint32_t address, std::uint32_t value, unsigned width) {
        priorities.write(address - Priorities::kOrigin, guestWrite(address, width, value));
    }
    std::uint32_t read(std::uint32_t address, unsigned width) {
        return priorities.read(address - Priorities::kOrigin, guestRead(address, width));
    }

    RecordingFaults faults;
    Priorities priorities{faults};
};

TEST_F(PrioritiesTest, UnimplementedBitsAreAcceptedAndReadZero) {
    // 0x1F lies wholly under the kept mask 0xE0, so the field becomes 0 and no error is reported.
    write(0xE000E400, 0x1F, 8);         // IRQ 0: only bits below the implemented three
    write(0xE000E424, 0x1F1F1F1F, 32);  // IRQs 36-39
    write(0xE000ED1F, 0x1F, 8);         // SVCall
    EXPECT_EQ(read(0xE000E400, 8), 0u);
    EXPECT_EQ(read(0xE000E424, 32), 0u);
    EXPECT_EQ(read(0xE000ED1C, 32), 0u);
    EXPECT_TRUE(faults.errors.empty());
}

TEST_F(PrioritiesTest, EveryWidthKeepsTheUpperThreeBitsOfEachField) {
    write(0xE000E400, 0xFF, 8);
    // The lowest byte belongs to the lowest interrupt: IRQ 60 gets 0xFF, kept as 0xE0, and IRQ 61
    // gets 0xA0. The halfword at 0xE000E43E therefore holds IRQs 62 and 63, 0x4060.
    write(0xE000E43C, 0x4060A0FF, 32);  // IRQs 60-63
    write(0xE000ED22, 0xFFFF, 16);      // PendSV and SysTick
    write(0xE000ED18, 0xFFFFFFFF, 32);  // MemManage, BusFault, UsageFault, reserved 7
    write(0xE000ED1C, 0xFFFFFFFF, 32);  // reserved 8-10, SVCall
    EXPECT_EQ(read(0xE000E400, 8), 0xE0u);
    EXPECT_EQ(read(0xE000E43C, 32), 0x4060A0E0u);
    EXPECT_EQ(read(0xE000E43E, 16), 0x4060u);
    EXPECT_EQ(read(0xE000ED20, 32), 0xE0E00000u);  // DebugMonitor 0, reserved 13 reads 0
    EXPECT_EQ(read(0xE000ED18, 32), 0x00E0E0E0u);  // exception 7 has no field
    EXPECT_EQ(read(0xE000ED1C, 32), 0xE0000000u);
    EXPECT_EQ(priorities.systemPriority(15), 0xE0u);
    EXPECT_EQ(priorities.systemPriority(12), 0u);
    EXPECT_EQ(priorities.irqPriority(61), 0xA0u);
    EXPECT_TRUE(faults.errors.empty());
    priorities.reset();
    EXPECT_EQ(read(0xE000E400, 8), 0u);
}

TEST_F(PrioritiesTest, MisalignedAccessesAreGuestErrors) {
    // The error is recorded, not thrown, so both accesses return and the count reaches 2.
    read(0xE000E401, 16);
    write(0xE000E402, 0, 32);
    ASSERT_EQ(faults.errors.size(), 2u);
    EXPECT_EQ(faults.errors[0].rfind("a priority access must be aligned", 0), 0u);
}

}  // namespace
}  // namespace board::testing
