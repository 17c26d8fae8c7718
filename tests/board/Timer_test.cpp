// The timer model on its own: counting, flags, the interrupt vector register, output mode 7 and
// capture, driven directly with accesses at chosen cycles.
#include "board/models/Timer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "TestSupport.h"
#include "board/models/ChipLayout.h"

namespace board::testing {
namespace {

constexpr std::uint32_t kBase = 0x40000000;
constexpr std::uint16_t kUpClearOverflowIrq =
    0x0216;  // peripheral clock, up, clear, overflow interrupt enable
// Written to a channel's control register, this also writes the flag bit as 0, so the same value
// enables the interrupt and acknowledges a standing request.
constexpr std::uint16_t kCompareIrq = Timer::kInterruptEnable;

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        timer.setOutputListener([this](unsigned channel, bool level, Cycles at) {
            if (channel == 1) outputs.emplace_back(at, level);
        });
        timer.reset();
        // Drops whatever the reset itself reported, so that a test sees only the changes it
        // caused.
        outputs.clear();
    }
    // Advancing first settles the matches and wraps due up to `at` under the old register values;
    // only then does the write take effect.
    void write(std::uint32_t offset, std::uint16_t value, Cycles at) {
        timer.advanceTo(at);
        timer.write(offset, guestWrite(kBase + offset, 16, value, at));
    }
    std::uint16_t read(std::uint32_t offset, Cycles at) {
        timer.advanceTo(at);
        return static_cast<std::uint16_t>(timer.read(offset, guestRead(kBase + offset, 16, at)));
    }
    bool flag(unsigned channel) const {
        return (timer.captureControl(channel) & Timer::kFlag) != 0;
    }
    bool overflow() const { return (timer.control() & Timer::kOverflowFlag) != 0; }
    // The channel registers are 16 bits wide and adjacent, hence two bytes for each channel.
    static std::uint32_t cctl(unsigned channel) { return Timer::kCaptureControl0 + 2 * channel; }
    static std::uint32_t ccr(unsigned channel) { return Timer::kCompare0 + 2 * channel; }
    // Up mode with a period of `period` ticks, started at cycle 100.
    void startUp(std::uint16_t period) {
        // The count runs from 0 to CCR0 inclusive, so a period of 10 needs CCR0 = 9. Control comes
        // last because it starts the count, with the compare value and its interrupt enable
        // already in place.
        write(ccr(0), static_cast<std::uint16_t>(period - 1), 100);
        write(cctl(0), kCompareIrq, 100);
        write(Timer::kControl, kUpClearOverflowIrq, 100);
    }

    RecordingFaults faults;
    RecordingIrqs irqs;
    Timer timer{chip::kTimer0.name, chip::kTimer0.irqs[chip::kTimerCcr0Request],
                chip::kTimer0.irqs[chip::kTimerOtherRequest], faults, irqs};
    std::vector<std::pair<Cycles, bool>> outputs;
};

TEST_F(TimerTest, UpModeSetsCcr0FlagWhenReachingItAndOverflowAtTheWrap) {
    startUp(10);  // counts 0..9 from cycle 100
    struct Case {
        Cycles at;
        std::uint16_t count;
        bool ccr0Flag;
        bool overflowFlag;
    };
    // The CCR0 flag comes one tick before overflow: at 109 the count becomes 9, and at 110 it goes
    // from 9 back to 0.
    const Case cases[] = {{108, 8, false, false}, {109, 9, true, false}, {110, 0, true, true}};
    for (const Case& c : cases) {
        timer.advanceTo(c.at);
        EXPECT_EQ(timer.counter(c.at), c.count) << "cycle " << c.at;
        EXPECT_EQ(flag(0), c.ccr0Flag) << "cycle " << c.at;
        EXPECT_EQ(overflow(), c.overflowFlag) << "cycle " << c.at;
    }
    EXPECT_TRUE(irqs.level(8));  // CC0 interrupt enable and CC0 flag
    EXPECT_TRUE(irqs.level(9));  // overflow interrupt enable and overflow flag
    EXPECT_TRUE(faults.errors.empty());
}

TEST_F(TimerTest, Ccr0RequestIsALevelUntilTheFlagIsCleared) {
    startUp(10);
    timer.advanceTo(130);
    EXPECT_TRUE(irqs.level(8));
    // At 131 the count is 1, well past the match at 129, so nothing sets the flag again until the
    // count next becomes 9 at 139.
    write(cctl(0), kCompareIrq, 131);  // flag 0 written: acknowledged
    EXPECT_FALSE(irqs.level(8));
    timer.advanceTo(139);
    EXPECT_TRUE(irqs.level(8));
}

TEST_F(TimerTest, VectorReportsChannelsInOrderThenOverflowAndClearsEachOnRead) {
    write(ccr(1), 3, 100);
    write(cctl(1), kCompareIrq, 100);
    write(ccr(2), 5, 100);
    write(cctl(2), kCompareIrq, 100);
    write(ccr(3), 6, 100);
    write(cctl(3), 0, 100);  // flag without interrupt enable: never reported
    startUp(10);
    // By 110 the count has passed 3, 5 and 6 and has wrapped once, so all the flags stand together
    // and the reads below can only be told apart by priority.
    timer.advanceTo(110);
    EXPECT_TRUE(flag(1) && flag(2) && flag(3) && overflow());
    // The vector is twice the channel number, 14 for overflow and 0 when nothing enabled is
    // pending. Each read clears the flag it reports, so repeated reads at one cycle walk down the
    // list.
    EXPECT_EQ(read(Timer::kVector, 111), 2);
    EXPECT_FALSE(flag(1));
    EXPECT_EQ(read(Timer::kVector, 111), 4);
    EXPECT_TRUE(irqs.level(9));  // the overflow still stands
    EXPECT_EQ(read(Timer::kVector, 111), 14);
    EXPECT_FALSE(overflow());
    EXPECT_EQ(read(Timer::kVector, 111), 0);
    EXPECT_TRUE(flag(3));
    // Flag 3 is still set here, but without its interrupt enable it does not hold the line up.
    EXPECT_FALSE(irqs.level(9));
    EXPECT_TRUE(flag(0));  // the vector register never touches CCR0's flag
}

TEST_F(TimerTest, DebuggerReadOfTheVectorClearsNothing) {
    write(cctl(1), kCompareIrq, 100);
    write(ccr(1), 2, 100);
    startUp(10);
    timer.advanceTo(105);
    // The same access as a guest read except for its origin, which alone decides whether the
    // reported flag is cleared. CCR1 = 2 was reached at 102, so vector 2 is pending.
    Access peek = guestRead(kBase + Timer::kVector, 16, 105);
    peek.origin = Access::Origin::Debugger;
    EXPECT_EQ(timer.read(Timer::kVector, peek), 2u);
    EXPECT_TRUE(flag(1));
}

TEST_F(TimerTest, OutputMode7ResetsAtCcr1AndSetsAtCcr0) {
    write(cctl(1), 0x00E0, 100);  // reset/set
    write(ccr(1), 4, 100);
    startUp(10);
    // The count also becomes 4 at 104, but the output is still low then, so that reset changes
    // nothing and is not reported.
    timer.advanceTo(125);
    // Set when the counter becomes 9, reset when it becomes 4: high for CCR1 + 1 of 10 ticks.
    const std::vector<std::pair<Cycles, bool>> expected = {
        {109, true}, {114, false}, {119, true}, {124, false}};
    EXPECT_EQ(outputs, expected);
}

TEST_F(TimerTest, ToggleModeTogglesOnceEvenWhenItsOutputComesBackAsAnInput) {
    // As on the board, where a pin routes the output and the pin feeds a capture input.
    timer.setOutputListener([this](unsigned channel, bool level, Cycles at) {
        if (channel == 1) outputs.emplace_back(at, level);
        // This calls back into the timer while it is still handling the match that changed the
        // output. A match handled twice would show as extra entries at the same cycle in
        // `outputs`.
        timer.setCaptureInput(2, level, at);
    });
    write(cctl(1), 0x0080, 100);  // toggle
    write(ccr(1), 4, 100);
    startUp(10);
    timer.advanceTo(125);
    const std::vector<std::pair<Cycles, bool>> expected = {{104, true}, {114, false}, {124, true}};
    EXPECT_EQ(outputs, expected);
}

TEST_F(TimerTest, OutputMode7StaysHighWhenCcr1IsBeyondThePeriod) {
    write(cctl(1), 0x00E0, 100);
    write(ccr(1), 10, 100);  // the counter never gets there
    startUp(10);
    // The count becomes 9 again at 119, 129 and so on, but setting an output that is already high
    // reports no change.
    timer.advanceTo(200);
    const std::vector<std::pair<Cycles, bool>> expected = {{109, true}};
    EXPECT_EQ(outputs, expected);
}

TEST_F(TimerTest, UpModeWithCcr0ZeroIsHaltedUntilCcr0IsWritten) {
    write(cctl(0), kCompareIrq, 100);
    write(Timer::kControl, kUpClearOverflowIrq, 100);
    // With CCR0 at 0 there is no period to count, so no event is scheduled even though up mode and
    // both interrupts are on.
    EXPECT_EQ(timer.nextEvent(), kNever);
    timer.advanceTo(1000);
    EXPECT_FALSE(flag(0));
    EXPECT_FALSE(overflow());
    write(ccr(0), 9, 1000);  // starts from 0
    EXPECT_EQ(timer.nextEvent(), 1009u);
}

TEST_F(TimerTest, ClearRestartsTheCountAndReadsBackZero) {
    startUp(10);
    EXPECT_EQ(read(Timer::kControl, 105) & Timer::kClear, 0);
    EXPECT_EQ(timer.counter(105), 5);
    // The clear bit acts once and is not stored: the count drops from 5 to 0 at 105, which moves
    // the next match from 109 to 105 + 9 = 114.
    write(Timer::kControl, kUpClearOverflowIrq, 105);
    EXPECT_EQ(timer.counter(105), 0);
    EXPECT_EQ(timer.nextEvent(), 114u);
}

TEST_F(TimerTest, LoweringCcr0BelowTheCountWrapsAtTheNextTick) {
    startUp(10);
    // The write itself does not wrap the count; the wrap waits for the tick at 108. The new period
    // then runs from there, reaching 3 at 111.
    write(ccr(0), 3, 107);  // count 7 is above the new period
    timer.advanceTo(107);
    EXPECT_FALSE(overflow());
    timer.advanceTo(108);
    EXPECT_TRUE(overflow());
    EXPECT_EQ(timer.counter(108), 0);
    timer.advanceTo(111);
    EXPECT_TRUE(flag(0));
}

TEST_F(TimerTest, ContinuousModeWrapsAfter65536Ticks) {
    write(Timer::kControl, 0x0226, 0);  // continuous, clear, overflow interrupt enable
    timer.advanceTo(65535);
    EXPECT_FALSE(overflow());
    timer.advanceTo(65536);
    EXPECT_TRUE(overflow());
}

TEST_F(TimerTest, InputDividerStretchesTheTick) {
    write(ccr(0), 9, 0);
    write(Timer::kControl, 0x02D4, 0);  // divide by 8, up, clear
    // A tick is 8 cycles, so the count becomes 9 at 9 * 8 = 72, and at 71 it is still 71 / 8 = 8
    // rounded down. The match counts as an event although channel 0's interrupt is not enabled.
    EXPECT_EQ(timer.nextEvent(), 72u);  // the ninth tick
    EXPECT_EQ(timer.counter(71), 8);
}

TEST_F(TimerTest, CaptureTakesTheCountAndMarksAnUnreadOverwrite) {
    startUp(10);
    write(cctl(2), 0x4910, 100);  // rising edges of input A, synchronised, capture, interrupt
    timer.setCaptureInput(2, true, 103);
    // Looking at the value through compare() does not count as reading CCR2, which is why the
    // capture at 107 still finds the first one unread.
    EXPECT_EQ(timer.compare(2), 3);
    EXPECT_TRUE(flag(2));
    EXPECT_EQ(timer.captureControl(2) & Timer::kCaptureOverflow, 0);
    timer.setCaptureInput(2, false, 105);  // falling: no capture
    EXPECT_EQ(timer.compare(2), 3);
    timer.setCaptureInput(2, true, 107);  // before CCR2 was read
    EXPECT_EQ(timer.compare(2), 7);
    EXPECT_NE(timer.captureControl(2) & Timer::kCaptureOverflow, 0);
    EXPECT_TRUE(irqs.level(9));

    write(cctl(2), 0x4910, 108);  // software clears the flag and the overflow bit
    // This guest read marks the captured 7 as taken, so the capture at 112 (count 112 - 110 = 2)
    // sets no overflow bit.
    EXPECT_EQ(read(ccr(2), 108), 7);
    timer.setCaptureInput(2, false, 109);
    timer.setCaptureInput(2, true, 112);
    EXPECT_EQ(timer.compare(2), 2);
    EXPECT_EQ(timer.captureControl(2) & Timer::kCaptureOverflow, 0);
}

TEST_F(TimerTest, DebuggerReadOfACapturedValueLeavesItUnread) {
    startUp(10);
    write(cctl(2), 0x4910, 100);  // rising edges of input A, synchronised, capture, interrupt
    timer.setCaptureInput(2, true, 103);
    Access peek = guestRead(kBase + ccr(2), 16, 104);
    peek.origin = Access::Origin::Debugger;
    EXPECT_EQ(timer.read(ccr(2), peek), 3u);
    EXPECT_TRUE(flag(2));
    // The program has not read the value: the next capture overwrites an unread one.
    timer.setCaptureInput(2, false, 105);
    timer.setCaptureInput(2, true, 107);
    EXPECT_EQ(timer.compare(2), 7);
    EXPECT_NE(timer.captureControl(2) & Timer::kCaptureOverflow, 0);
}

TEST_F(TimerTest, SwitchingTheInputFromGroundToSupplyCapturesInSoftware) {
    startUp(10);
    write(cctl(3), 0x6100, 104);  // rising, input GND, capture
    // No outside signal is involved: changing the selected input from a constant low to a constant
    // high is itself the edge, and it captures the count at 106, which is 6.
    write(cctl(3), 0x7100, 106);  // input VCC: a rising edge
    EXPECT_EQ(timer.compare(3), 6);
    EXPECT_NE(read(cctl(3), 106) & Timer::kInputLevel, 0);
}

TEST_F(TimerTest, ResetValuesAreZero) {
    startUp(10);
    // By 150 both flags and both interrupt lines are up, so the checks below show that reset
    // clears them and do not merely find them never set.
    timer.advanceTo(150);
    timer.reset();
    for (std::uint32_t offset :
         {Timer::kControl, cctl(0), cctl(6), ccr(0), ccr(6), Timer::kVector}) {
        EXPECT_EQ(read(offset, 0), 0) << "offset " << offset;
    }
    EXPECT_FALSE(irqs.level(8));
    EXPECT_FALSE(irqs.level(9));
}

TEST_F(TimerTest, AccessesOutsideItsModelAreGuestErrors) {
    // Each access is paired with the message it must be refused with: a wrong width, an address or
    // direction the registers do not offer, or a control setting the model leaves out.
    expectRefused(
        timer, kBase, faults,
        {
            {guestRead(kBase + 0x00, 8), "the timer 0 control register is 16-bit"},
            {guestWrite(kBase + 0x12, 32, 1), "the timer 0 CCR0 register is 16-bit"},
            {guestRead(kBase + 0x22, 16), "no timer 0 register at this address"},
            {guestWrite(kBase + 0x2E, 16, 0), "the timer 0 vector register is read-only"},
            {guestRead(kBase + 0x20, 16), "the input divider expansion register is not modelled"},
            {guestWrite(kBase + 0x00, 16, 0x0230), "up/down mode is not modelled"},
            {guestWrite(kBase + 0x00, 16, 0x0110),
             "a timer clock source other than the peripheral clock is not modelled"},
        });
}

}  // namespace
}  // namespace board::testing
