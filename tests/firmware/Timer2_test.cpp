// timer2, once a millisecond: it clears timer 2's channel-1 capture flag when it is set, and
// acknowledges its own request, timer 2's compare-0 flag. Without that acknowledgement the
// request would stand for ever and, at equal priority, always be taken ahead of the pulse input.
#include "OnBoard.h"

namespace onboard {
namespace {

constexpr std::uint16_t kFlag = 0x0001;
constexpr std::uint16_t kInterruptEnable = 0x0010;

class Timer2 : public ImageOnBoard {
  protected:
    // The accesses of each run of timer2 since the log's record `from`. A handler runs to its end
    // before another starts, so one run's accesses stand together; two runs can follow each
    // other with nothing between, so a run also ends with its acknowledgement.
    std::vector<std::vector<AccessRecord>> timer2Runs(std::size_t from) {
        const Code timer2 = code("timer2");
        std::vector<std::vector<AccessRecord>> runs;
        bool inRun = false;
        const auto& records = board.accessLog().records();
        for (std::size_t index = from; index < records.size(); ++index) {
            const AccessRecord& record = records[index];
            if (!timer2.contains(record.pc)) {
                inRun = false;
                continue;
            }
            if (!inRun) runs.emplace_back();
            runs.back().push_back(record);
            inRun = !(record.write && record.address == address::timer2CcControl0);
        }
        return runs;
    }
};

TEST_F(Timer2, PulsesAreCountedWhileItRunsEveryMillisecond) {
    board.addPulseSource(board::PulseProfile::fixed(10'000.0));
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(2));
    const std::size_t from = board.accessLog().records().size();
    constexpr std::size_t kWindows = 20;
    ASSERT_TRUE(runSteps(kWindows));
    for (std::size_t index = log.steps().size() - kWindows; index < log.steps().size(); ++index) {
        const Step& step = log.steps()[index];
        SCOPED_TRACE(::testing::Message() << "window " << index + 1);
        EXPECT_EQ(step.timer2Runs, 2u);
        EXPECT_EQ(step.timer2Acks, 2u);
        EXPECT_EQ(step.edges, 20u);
        EXPECT_EQ(bits(step.y), bits(rateFor(20)));
    }
    // A run every 24000 ticks, late at most by a handler that was running when it came due.
    const auto runs = timer2Runs(from);
    ASSERT_GE(runs.size(), 2 * kWindows - 1);
    constexpr Cycles kHandlerSlack = 200;  // the period step with its entries: about 150
    for (std::size_t run = 1; run < runs.size(); ++run) {
        const Cycles gap = runs[run].front().cycle - runs[run - 1].front().cycle;
        EXPECT_GE(gap, timer2Ticks - kHandlerSlack) << "run " << run;
        EXPECT_LE(gap, timer2Ticks + kHandlerSlack) << "run " << run;
    }
    ASSERT_TRUE(runToIdle());
    EXPECT_FALSE(board.nvic().level(12)) << "timer 2's request is down between its runs";
}

struct CaptureCase {
    const char* name;
    double captureHz;  // rising edges on port 5 pin 6, timer 2 channel 1's capture input
};

class Timer2Run : public Timer2, public ::testing::WithParamInterface<CaptureCase> {};

// Every run: a 16-bit read of CC1 control; if its flag is set, a 16-bit read-modify-write clearing
// only that flag; then a 16-bit read-modify-write of CC0 control clearing only the compare-0 flag,
// which was set since it is the request that entered the handler.
TEST_P(Timer2Run, ClearsTheCaptureFlagIfSetThenAcknowledgesCompare0) {
    const double hz = GetParam().captureHz;
    if (hz > 0) board.addPulseSource(board::PulseProfile::fixed(hz, 0.3e-3), 5, 6);
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(2));
    const std::size_t from = board.accessLog().records().size();
    const Cycles start = board.cycles();
    ASSERT_TRUE(runSteps(20));
    const auto runs = timer2Runs(from);
    ASSERT_GE(runs.size(), 39u);

    unsigned captured = 0;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        SCOPED_TRACE(::testing::Message() << "run " << run);
        const std::vector<AccessRecord>& accesses = runs[run];
        for (const AccessRecord& access : accesses) EXPECT_EQ(access.width, 16u);
        ASSERT_GE(accesses.size(), 3u);
        EXPECT_FALSE(accesses[0].write);
        EXPECT_EQ(accesses[0].address, address::timer2CcControl1);
        std::size_t next = 1;
        if ((accesses[0].value & kFlag) != 0) {
            ++captured;
            ASSERT_EQ(accesses.size(), 5u);
            EXPECT_FALSE(accesses[1].write);
            EXPECT_EQ(accesses[1].address, address::timer2CcControl1);
            EXPECT_TRUE(accesses[2].write);
            EXPECT_EQ(accesses[2].address, address::timer2CcControl1);
            EXPECT_EQ(accesses[2].value, accesses[1].value & ~std::uint32_t{kFlag});
            next = 3;
        }
        ASSERT_EQ(accesses.size(), next + 2);
        const AccessRecord& read = accesses[next];
        const AccessRecord& write = accesses[next + 1];
        EXPECT_FALSE(read.write);
        EXPECT_EQ(read.address, address::timer2CcControl0);
        EXPECT_EQ(read.value, std::uint32_t{kInterruptEnable | kFlag});
        EXPECT_TRUE(write.write);
        EXPECT_EQ(write.address, address::timer2CcControl0);
        EXPECT_EQ(write.value, read.value & ~std::uint32_t{kFlag});
    }
    // Each capture edge comes in a millisecond of its own, so each is one run's clear.
    const double seconds = static_cast<double>(board.cycles() - start) / clockHz;
    EXPECT_LE(std::abs(static_cast<double>(captured) - hz * seconds), 1.0) << captured;
    EXPECT_EQ(captured > 0, hz > 0);
}

INSTANTIATE_TEST_SUITE_P(Timer2, Timer2Run,
                         ::testing::Values(CaptureCase{"NoCaptures", 0.0},
                                           CaptureCase{"CapturesOnPort5Pin6", 300.0}),
                         CaseName());

// The same image with the acknowledgement taken out (its store replaced by a no-op in flash):
// periods still end, since timer 0 ranks first, but the pulse input is never served.
TEST_F(Timer2, WithoutItsAcknowledgementNoPulseIsCounted) {
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(2));
    const auto runs = timer2Runs(0);
    ASSERT_FALSE(runs.empty());
    const std::uint32_t store = runs.back().back().pc;
    ASSERT_EQ(runs.back().back().address, address::timer2CcControl0);
    const std::vector<std::uint8_t> instruction = board.readMemory(store, 2);
    const bool wide = (instruction[1] >> 3) >= 0x1D;
    const std::vector<std::uint8_t> nop = wide ? std::vector<std::uint8_t>{0xAF, 0xF3, 0x00, 0x80}
                                               : std::vector<std::uint8_t>{0x00, 0xBF};
    board.writeMemory(store, nop);

    board.addPulseSource(board::PulseProfile::fixed(10'000.0));
    ASSERT_TRUE(runSteps(10));
    for (std::size_t index = log.steps().size() - 10; index < log.steps().size(); ++index) {
        const Step& step = log.steps()[index];
        EXPECT_EQ(step.edges, 0u) << "window " << index + 1;
        EXPECT_EQ(bits(step.y), 0u);
        EXPECT_EQ(step.timer2Acks, 0u);
        EXPECT_GT(step.timer2Runs, 1000u) << "timer2 runs again and again";
    }
    EXPECT_EQ(board.read<std::uint32_t>("x"), 0u);
}

}  // namespace
}  // namespace onboard
