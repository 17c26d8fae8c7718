// The record machine in t and o: the record from reset, records started by the input, the full
// buffer, what host writes of t and o do, and a host write of o inside the period step.
#include <algorithm>
#include <cstring>

#include "OnBoard.h"

namespace onboard {
namespace {

// A rate that changes from window to window, so each sample shows which step stored it.
board::PulseProfile changingRate() {
    return board::PulseProfile::ramp(0.0, 4'000.0, 0.0, 12.0);
}

class Recording : public ImageOnBoard {
  protected:
    // Indices of i whose value differs from `expected(index)`, over [first, last].
    template <class Expected>
    std::vector<std::size_t> mismatches(std::size_t first, std::size_t last, Expected expected) {
        const std::vector<float> samples = record();
        std::vector<std::size_t> wrong;
        for (std::size_t index = first; index <= last; ++index) {
            if (bits(samples[index]) != bits(expected(index))) wrong.push_back(index);
        }
        return wrong;
    }
    // The value of the port 1 input that the latest period step read.
    std::uint8_t lastInputRead() {
        const auto& records = board.accessLog().records();
        const auto read = std::find_if(records.rbegin(), records.rend(), [](const auto& r) {
            return !r.write && r.address == address::port1Input;
        });
        return read == records.rend() ? 0 : static_cast<std::uint8_t>(read->value);
    }
    // Holds the record-start input low from just after now for `steps` period steps.
    void holdInputLow(unsigned steps) {
        const double from = board.seconds() + 100e-6;
        board.addPinLevels(
            {{from, board::Drive::Low}, {from + steps * periodSeconds, board::Drive::Released}});
    }
};

constexpr std::uint8_t kRecordStartPin = 0x10;

TEST_F(Recording, FirstStepAfterResetStoresI1WithoutTheInput) {
    ASSERT_TRUE(runToIdle());
    fillRecord(untouched);
    ASSERT_TRUE(runSteps(1));
    EXPECT_NE(lastInputRead() & kRecordStartPin, 0) << "the input read high";
    const Step& step = log.steps().back();
    EXPECT_EQ(step.o, 1u);
    EXPECT_EQ(step.t, 1u);
    EXPECT_EQ(bits(board.read<float>("i", 1)), bits(step.y));
    EXPECT_EQ(mismatches(2, recordSlots - 1, [](std::size_t) { return untouched; }).size(), 0u);
    EXPECT_EQ(bits(board.read<float>("i", 0)), bits(untouched));
}

struct HoldCase {
    const char* name;
    unsigned heldSteps;  // period steps that read the input low, from the first sample on
};

class RecordFromIdle : public Recording, public ::testing::WithParamInterface<HoldCase> {};

// From Idle, the input held low starts a record; whenever it is released, the record runs on to
// a full buffer of 5999 samples at i[1..5999], and the next step ends it. i[0] is watched for
// writes the whole time, and all of i during the steps after the record.
TEST_P(RecordFromIdle, StoresExactly5999SamplesThenGoesIdle) {
    board.addPulseSource(changingRate());
    ASSERT_TRUE(runToIdle());
    board.write<std::uint8_t>("t", 0);  // no record from reset: start from Idle
    ASSERT_TRUE(runSteps(1));
    ASSERT_EQ(log.steps().back().o, 0u);
    ASSERT_EQ(log.steps().back().t, 0u);
    fillRecord(untouched);
    board.write<float>("i", 0.0f, 0);
    const int elementZero = board.addWatchpoint(variableAddress("i"), 4, board::WatchKind::Write);

    holdInputLow(GetParam().heldSteps);
    const std::size_t first = log.steps().size();
    ASSERT_TRUE(runSteps(fullRecord));
    board.removeWatchpoint(elementZero);
    board.addWatchpoint(variableAddress("i"), recordSlots * 4, board::WatchKind::Write);
    ASSERT_TRUE(runSteps(2));

    const std::vector<Step>& steps = log.steps();
    for (std::uint32_t sample = 1; sample <= fullRecord; ++sample) {
        const Step& step = steps[first + sample - 1];
        ASSERT_EQ(step.o, sample);
        ASSERT_EQ(step.t, 1u) << "at sample " << sample;
    }
    for (std::size_t after = first + fullRecord; after < steps.size(); ++after) {
        EXPECT_EQ(steps[after].o, 0u);
        EXPECT_EQ(steps[after].t, 0u);
    }
    EXPECT_EQ(
        mismatches(1, fullRecord, [&](std::size_t index) { return steps[first + index - 1].y; })
            .size(),
        0u);
    EXPECT_EQ(bits(board.read<float>("i", 0)), bits(0.0f));
    EXPECT_NE(bits(board.read<float>("i", fullRecord)), bits(board.read<float>("i", 1)))
        << "the samples differ, so each shows its step";
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordFromIdle,
                         ::testing::Values(HoldCase{"InputLowForOneStep", 1},
                                           HoldCase{"ReleasedAfter100Samples", 100},
                                           HoldCase{"ReleasedMidRecord", 3000}),
                         CaseName());

// Held low throughout: the record from reset fills up, one step ends it, and the step after that
// starts the next record from i[1], leaving the old samples beyond its fill level.
TEST_F(Recording, InputHeldLowStartsTheNextRecordOnePeriodAfterTheEnd) {
    board.addPinLevels({{0.0, board::Drive::Low}});
    board.addPulseSource(changingRate());
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(fullRecord));
    ASSERT_EQ(log.steps().back().o, fullRecord);
    const std::vector<float> old = record();

    ASSERT_TRUE(runSteps(1));
    EXPECT_EQ(lastInputRead() & kRecordStartPin, 0) << "the input read low";
    EXPECT_EQ(log.steps().back().o, 0u);
    EXPECT_EQ(log.steps().back().t, 0u);
    EXPECT_EQ(mismatches(0, recordSlots - 1, [&](std::size_t index) { return old[index]; }).size(),
              0u)
        << "the step that ends a record stores nothing";

    board.write<float>("i", untouched, 1);
    board.write<float>("i", untouched, 2);
    ASSERT_TRUE(runSteps(2));
    const std::vector<Step>& steps = log.steps();
    EXPECT_EQ(steps[steps.size() - 2].o, 1u);
    EXPECT_EQ(steps.back().o, 2u);
    EXPECT_EQ(steps.back().t, 1u);
    EXPECT_EQ(bits(board.read<float>("i", 1)), bits(steps[steps.size() - 2].y));
    EXPECT_EQ(bits(board.read<float>("i", 2)), bits(steps.back().y));
    EXPECT_EQ(mismatches(3, recordSlots - 1, [&](std::size_t index) { return old[index]; }).size(),
              0u);
}

// The host writes t or o between two steps, as a debugger would, and the next step decides.
struct ForcedCase {
    const char* name;
    unsigned stepsBefore;  // 0: right after set-up (t = 1, o = 0); 10: a record at o = 10
    const char* variable;
    std::uint32_t value;
    bool inputLow;
    std::uint32_t o;         // after the next step
    std::uint8_t t;          //
    std::uint32_t storedAt;  // the element the next step stores into, 0 for none
};

class HostWrite : public Recording, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(HostWrite, DecidesTheNextStep) {
    const ForcedCase& param = GetParam();
    board.addPulseSource(board::PulseProfile::fixed(3'000.0));
    ASSERT_TRUE(runToIdle());
    if (param.stepsBefore > 0) {
        ASSERT_TRUE(runSteps(param.stepsBefore));
    }
    fillRecord(untouched);
    if (std::strcmp(param.variable, "t") == 0) {
        board.write<std::uint8_t>("t", static_cast<std::uint8_t>(param.value));
    } else {
        board.write<std::uint32_t>("o", param.value);
    }
    if (param.inputLow) holdInputLow(1);

    ASSERT_TRUE(runSteps(1));
    const Step& step = log.steps().back();
    EXPECT_EQ(step.o, param.o);
    EXPECT_EQ(step.t, param.t);
    EXPECT_EQ(mismatches(0, recordSlots - 1,
                         [&](std::size_t index) {
                             return index == param.storedAt && index != 0 ? step.y : untouched;
                         })
                  .size(),
              0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Recording, HostWrite, ::testing::Values(
    ForcedCase{"TTwoAfterSetUpActsAsIdle",     0,  "t", 2,    false, 0,  0, 0},
    ForcedCase{"TTwoEndsARecord",              10, "t", 2,    false, 0,  0, 0},
    ForcedCase{"TZeroEndsARecord",             10, "t", 0,    false, 0,  0, 0},
    ForcedCase{"TAnyOtherValueEndsARecord",    10, "t", 255,  false, 0,  0, 0},
    ForcedCase{"TTwoWithTheInputLowRecords",   10, "t", 2,    true,  11, 1, 11},
    ForcedCase{"OAtAFullBufferEndsARecord",    10, "o", 5999, false, 0,  0, 0},
    ForcedCase{"OBeyondTheBufferEndsARecord",  10, "o", 6000, false, 0,  0, 0},
    ForcedCase{"OJustBelowFullStoresTheLast",  10, "o", 5998, false, 5999, 1, 5999},
    ForcedCase{"OMovesTheRecord",              10, "o", 100,  false, 101, 1, 101},
    ForcedCase{"OZeroRestartsTheRecord",       10, "o", 0,    false, 1,  1, 1}),
    CaseName());
// clang-format on

// The period step reads o back after its increment and skips the store when the value is beyond
// the buffer, so a host write of o landing between the two cannot store outside i. The board
// stops right after the increment (a write watchpoint on o), the host writes o, and the rest of
// the step must leave every byte of RAM below the stack as it was, apart from o itself.
struct LateWriteCase {
    const char* name;
    std::uint32_t o;
    std::uint32_t storedAt;         // the element the step still stores into, 0 for none
    bool endsAtTheNextStep = true;  // o at a full buffer or beyond; o = 0 records on
};

class HostWriteInsideTheStep : public Recording,
                               public ::testing::WithParamInterface<LateWriteCase> {};

TEST_P(HostWriteInsideTheStep, StoresNothingOutsideTheBuffer) {
    const LateWriteCase& param = GetParam();
    board.addPulseSource(board::PulseProfile::fixed(3'000.0));
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(10));
    board.write<std::uint32_t>("l", 0x1234'5678);  // l is the first word after i

    const std::uint32_t o = variableAddress("o");
    const int watch = board.addWatchpoint(o, 4, board::WatchKind::Write);
    ASSERT_TRUE(ranAsExpected(observe(2 * periodTicks), StopReason::Watchpoint));
    board.removeWatchpoint(watch);
    ASSERT_TRUE(code("interrupto").contains(board.lastWatchHit()->pc));
    ASSERT_EQ(board.lastWatchHit()->value, 11u) << "stopped at the increment";

    board.write<std::uint32_t>("o", param.o);
    const std::uint32_t ram = Board::kRam.begin;
    std::vector<std::uint8_t> expected = board.readMemory(ram, stackBottom - ram);
    ASSERT_TRUE(runSteps(1));
    const Step& step = log.steps().back();
    EXPECT_EQ(step.o, param.o);
    EXPECT_EQ(step.t, 1u);
    if (param.storedAt != 0) {
        std::memcpy(&expected[param.storedAt * sizeof(float)], &step.y, sizeof(float));
    }
    const std::vector<std::uint8_t> after = board.readMemory(ram, stackBottom - ram);
    std::vector<std::uint32_t> changed;
    for (std::size_t byte = 0; byte < after.size(); ++byte) {
        if (after[byte] != expected[byte])
            changed.push_back(ram + static_cast<std::uint32_t>(byte));
    }
    EXPECT_TRUE(changed.empty()) << changed.size() << " bytes changed, the first at 0x" << std::hex
                                 << (changed.empty() ? 0 : changed.front());

    ASSERT_TRUE(runSteps(1));
    if (param.endsAtTheNextStep) {
        // The record ends at the next step, as any o at a full buffer or beyond ends it.
        EXPECT_EQ(log.steps().back().o, 0u);
        EXPECT_EQ(log.steps().back().t, 0u);
    } else {
        // From o = 0 the record goes on from index 1.
        EXPECT_EQ(log.steps().back().o, 1u);
        EXPECT_EQ(log.steps().back().t, 1u);
    }
}

// o = 0 would store into i[0], which is never written; 6000 into l, 6001 into o itself, 7000
// beyond the variables (the board's RAM guard would stop the run), 0xFFFFFFFF just below RAM.
INSTANTIATE_TEST_SUITE_P(Recording, HostWriteInsideTheStep,
                         ::testing::Values(LateWriteCase{"IndexZero", 0, 0, false},
                                           LateWriteCase{"LastElement", 5999, 5999},
                                           LateWriteCase{"OnePastTheBuffer", 6000, 0},
                                           LateWriteCase{"OntoO", 6001, 0},
                                           LateWriteCase{"BeyondTheVariables", 7000, 0},
                                           LateWriteCase{"BelowRam", 0xFFFF'FFFF, 0}),
                         CaseName());

}  // namespace
}  // namespace onboard
