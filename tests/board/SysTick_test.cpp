// The system timer on its own: reload and current value, counting on either clock, COUNTFLAG and
// the pending exception.
#include "board/models/SysTick.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"

namespace board::testing {
namespace {

// Keeps the exception numbers in the order they arrive, so a test can check how often the timer
// pended as well as which number it gave.
class RecordingPender final : public ExceptionPender {
  public:
    void pendException(unsigned exception) override { pended.push_back(exception); }
    std::vector<unsigned> pended;
};

class SysTickTest : public ::testing::Test {
  protected:
    void SetUp() override { tick.reset(); }
    // The model receives the offset, while the Access carries the full address and the cycle. That
    // cycle is how a test sets the time, so nothing has to advance the timer between calls.
    void write(std::uint32_t offset, std::uint32_t value, Cycles at) {
        tick.write(offset, guestWrite(SysTick::kBase + offset, 32, value, at));
    }
    std::uint32_t read(std::uint32_t offset, Cycles at) {
        return tick.read(offset, guestRead(SysTick::kBase + offset, 32, at));
    }
    // Differs from read() only in the access's origin, which is what decides whether reading CSR
    // clears COUNTFLAG.
    std::uint32_t debugRead(std::uint32_t offset, Cycles at) {
        Access access = guestRead(SysTick::kBase + offset, 32, at);
        access.origin = Access::Origin::Debugger;
        return tick.read(offset, access);
    }

    RecordingFaults faults;
    RecordingPender pender;
    // Declared after both sinks because members are built in declaration order and the constructor
    // takes faults.
    SysTick tick{faults};
};

TEST_F(SysTickTest, ReloadKeepsTwentyFourBitsAndAWriteClearsTheCounter) {
    write(SysTick::kRvr, 0xFFFFFFFF, 0);
    EXPECT_EQ(read(SysTick::kRvr, 0), 0x00FFFFFFu);
    write(SysTick::kCsr, SysTick::kEnable | SysTick::kClockSource, 10);
    EXPECT_EQ(read(SysTick::kCvr, 12), 0x00FFFFFEu);  // loaded at tick 1, one down at tick 2
    // The value written does not matter: the counter goes to 0, and a read in the same cycle sees
    // it before another tick can reload it.
    write(SysTick::kCvr, 0x1234, 20);
    EXPECT_EQ(read(SysTick::kCvr, 20), 0u);
    EXPECT_EQ(read(SysTick::kCalib, 0), SysTick::kCalibValue);
    EXPECT_TRUE(faults.errors.empty());
}

struct CountCase {
    const char* name;
    std::uint32_t clockSource;
    Cycles firstZero;  // the cycle of the first count to 0 after enabling at cycle 0
};

TEST_F(SysTickTest, CountsToZeroOnEitherClockAndSetsCountFlag) {
    // Reload 9: one tick loads it, nine more reach 0; then every ten ticks.
    for (const CountCase& c : {CountCase{"processor clock", SysTick::kClockSource, 10},
                               CountCase{"reference clock", 0, 10 * SysTick::kReferenceDivider}}) {
        SCOPED_TRACE(c.name);
        // Both cases share one timer, so the counter, control bits and flag of the first clock's
        // run must go before the second starts.
        tick.reset();
        write(SysTick::kRvr, 9, 0);
        write(SysTick::kCsr, SysTick::kEnable | c.clockSource, 0);
        EXPECT_EQ(tick.nextEvent(), kNever);  // without TICKINT nothing is an event
        EXPECT_EQ(read(SysTick::kCsr, c.firstZero - 1) & SysTick::kCountFlag, 0u);
        // On the processor clock the counter holds 9 at cycle 1 and 1 at cycle 9. On the reference
        // clock the cycle before firstZero still belongs to the ninth tick, so it also reads 1.
        EXPECT_EQ(tick.current(c.firstZero - 1), 1u);
        EXPECT_EQ(tick.current(c.firstZero), 0u);
        // A debugger's read leaves COUNTFLAG; the program's read clears it.
        EXPECT_NE(debugRead(SysTick::kCsr, c.firstZero) & SysTick::kCountFlag, 0u);
        EXPECT_NE(read(SysTick::kCsr, c.firstZero) & SysTick::kCountFlag, 0u);
        EXPECT_EQ(read(SysTick::kCsr, c.firstZero) & SysTick::kCountFlag, 0u);
        // A tenth of firstZero is one tick on either clock, so this is cycle 11 on the processor
        // clock.
        EXPECT_EQ(tick.current(c.firstZero + c.firstZero / 10), 9u);  // reloaded
        // The period is reload plus one, ten ticks here, so the second zero falls at twice the
        // first and sets the flag that the program's read cleared.
        EXPECT_NE(read(SysTick::kCsr, 2 * c.firstZero) & SysTick::kCountFlag, 0u);
    }
    EXPECT_TRUE(faults.errors.empty());
}

TEST_F(SysTickTest, TickIntPendsTheExceptionAtEveryCountToZero) {
    tick.setPender(&pender);
    write(SysTick::kRvr, 99, 0);
    write(SysTick::kCsr, SysTick::kEnable | SysTick::kTickInt | SysTick::kClockSource, 5);
    // Enabled at 5, the counter loads 99 at cycle 6 and needs 99 more cycles to reach 0, at 105.
    // Later zeros follow every 100 cycles.
    EXPECT_EQ(tick.nextEvent(), 105u);
    // One cycle short of the third zero, so exactly two exceptions are expected.
    tick.advanceTo(304);
    EXPECT_EQ(pender.pended, (std::vector<unsigned>{15, 15}));  // at 105 and 205
    EXPECT_EQ(tick.nextEvent(), 305u);
    EXPECT_TRUE(tick.pending());
    write(SysTick::kCsr, SysTick::kEnable | SysTick::kClockSource, 306);
    EXPECT_EQ(tick.nextEvent(), kNever);
    EXPECT_TRUE(faults.errors.empty());
}

TEST_F(SysTickTest, WithoutAnExceptionUnitThePendingExceptionStopsTheRun) {
    write(SysTick::kRvr, 3, 0);
    write(SysTick::kCsr, SysTick::kEnable | SysTick::kTickInt | SysTick::kClockSource, 0);
    // No pender is set here. With a reload of 3 the first zero comes at cycle 4, well inside this
    // span.
    tick.advanceTo(100);
    ASSERT_FALSE(faults.errors.empty());
    EXPECT_NE(faults.errors[0].find("does not take system exceptions"), std::string::npos);
}

TEST_F(SysTickTest, ReloadOfZeroStopsTheCounterAtZero) {
    write(SysTick::kCvr, 0, 0);
    write(SysTick::kRvr, 0, 0);
    write(SysTick::kCsr, SysTick::kEnable | SysTick::kClockSource, 0);
    // With nothing to reload, the counter never makes the step from 1 to 0, so COUNTFLAG stays
    // clear however long it runs.
    EXPECT_EQ(tick.current(1000), 0u);
    EXPECT_EQ(read(SysTick::kCsr, 1000) & SysTick::kCountFlag, 0u);
}

}  // namespace
}  // namespace board::testing
