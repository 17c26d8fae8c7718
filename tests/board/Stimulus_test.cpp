// Stimulus on a running program: a pulse train on the pulse input, the record-start input held
// low and released, and host writes at given times.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

class StimulusTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(board.runUntilIdle(), StopReason::Idle); }
    std::uint32_t u32(const std::string& name) { return board.read<std::uint32_t>(name); }

    Board board{program("edges")};
};

TEST_F(StimulusTest, EveryRisingEdgeOfAPulseTrainIsCountedOnce) {
    struct Case {
        double hz;
        double seconds;
        std::uint32_t edges;
    };
    // Rising edges at 0, 1/f, 2/f, ... up to the run's end. The program runs at the reset clock
    // (3 MHz), where its handler takes about 40 cycles: 50 kHz leaves it 60.
    const Case cases[] = {{1'000.0, 0.0105, 11}, {10'000.0, 0.01, 101}, {50'000.0, 0.001, 51}};
    for (const Case& c : cases) {
        Board fresh(program("edges"));
        ASSERT_EQ(fresh.runUntilIdle(), StopReason::Idle);
        fresh.addPulseSource(PulseProfile::fixed(c.hz, fresh.seconds()));
        ASSERT_EQ(fresh.runForSeconds(c.seconds), StopReason::TimeReached);
        ASSERT_EQ(fresh.runUntilIdle(1000), StopReason::Idle);  // finish a handler run
        EXPECT_FALSE(fresh.error());
        EXPECT_EQ(fresh.read<std::uint32_t>("edges"), c.edges) << c.hz << " Hz";
    }
}

TEST_F(StimulusTest, ExplicitEdgeTimesAreKeptToTheCycle) {
    const double start = board.seconds();
    board.addPinLevels(pulsesAt({start + 0.001, start + 0.0015, start + 0.004}, 10e-6), 4, 4);
    board.addBreakpoint(label(board, "irq38_handler"));
    ASSERT_EQ(board.runForSeconds(0.01), StopReason::Breakpoint);
    // Taken before the next instruction after the edge, after the 12-cycle entry.
    EXPECT_EQ(board.cycles(), board.cyclesFor(start + 0.001) + ExceptionUnit::kEntryCycles);
    board.removeBreakpoint(label(board, "irq38_handler"));
    ASSERT_EQ(board.runForSeconds(0.01), StopReason::TimeReached);
    EXPECT_EQ(u32("edges"), 3u);
}

TEST_F(StimulusTest, RecordInputReadsLowOnlyWhileHeldLow) {
    const double start = board.seconds();
    board.addPinLevels({{start + 0.002, Drive::Low}, {start + 0.004, Drive::Released}});
    board.addPinLevels(pulsesAt({start + 0.001, start + 0.003, start + 0.005}, 1e-6), 4, 4);
    ASSERT_EQ(board.runForSeconds(0.0015), StopReason::TimeReached);
    EXPECT_EQ(u32("record_input") & 0x10, 0x10u);
    ASSERT_EQ(board.runForSeconds(0.002), StopReason::TimeReached);
    EXPECT_EQ(u32("record_input") & 0x10, 0u);
    ASSERT_EQ(board.runForSeconds(0.002), StopReason::TimeReached);
    EXPECT_EQ(u32("record_input") & 0x10, 0x10u);
}

TEST_F(StimulusTest, HostWriteLandsAtItsTime) {
    const double start = board.seconds();
    board.scheduleWrite<std::uint32_t>("host_value", 70000, start + 0.002);
    board.addPinLevels(pulsesAt({start + 0.001, start + 0.003}, 1e-6), 4, 4);
    ASSERT_EQ(board.runForSeconds(0.0015), StopReason::TimeReached);
    EXPECT_EQ(u32("seen_value"), 0u);
    ASSERT_EQ(board.runForSeconds(0.001), StopReason::TimeReached);
    EXPECT_EQ(u32("host_value"), 70000u);
    EXPECT_EQ(u32("seen_value"), 0u);  // no edge since
    ASSERT_EQ(board.runForSeconds(0.001), StopReason::TimeReached);
    EXPECT_EQ(u32("seen_value"), 70000u);
}

TEST_F(StimulusTest, ASourceAddedLateStartsFromTheLevelItHasNow) {
    // Edges before now are not replayed; the last level before now is applied at once.
    board.addPinLevels({{0.0, Drive::High}}, 4, 4);
    ASSERT_EQ(board.runFor(100), StopReason::TimeReached);
    EXPECT_TRUE(board.pinLevel(4, 4));
    EXPECT_EQ(u32("edges"), 1u);  // the change to high is one edge, now
}

TEST_F(StimulusTest, SourcesOnPinsTheDeviceLacksAreRefusedAndNothingIsAdded) {
    try {
        board.addPulseSource(PulseProfile::fixed(1'000.0), 9, 4);
        ADD_FAILURE() << "port 9 accepted";
    } catch (const BoardError& error) {
        EXPECT_STREQ(error.what(), "no port 9: the ports are 1 to 8");
    }
    EXPECT_THROW(board.addPulseSource(PulseProfile::fixed(1'000.0), 0, 4), BoardError);
    EXPECT_THROW(board.addPinLevels({{0.0, Drive::High}}, 4, 8), BoardError);
    ASSERT_EQ(board.runForSeconds(0.01), StopReason::TimeReached);
    EXPECT_FALSE(board.error());
    EXPECT_EQ(u32("edges"), 0u);
}

}  // namespace
}  // namespace board::testing
