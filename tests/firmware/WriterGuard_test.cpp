// Who writes the image's variables, checked on every RAM write the program makes: the table below
// gives each variable its writers. The real image keeps to it through a full record with pulses
// and host writes of z; a copy with the period step's index guard taken out overruns i into its
// neighbours when the host moves o inside the step, and the guard stops the run there.
#include "WriterGuard.h"

#include <string>

#include "OnBoard.h"
#include "elfimage/elf_image.hpp"
#include "thumb_code.hpp"

namespace onboard {
namespace {

// The period step is inlined into interrupto; its other path, for channel 1, writes no variable.
const std::string kPeriodStep = "interrupto";
const std::string kPulseHandler = "port4_ISR_handler";

// The start-up runtime fills every variable, and nothing else in the program may write what the
// table does not give it. Element 0 of the record is never written.
const WriterTable kWrittenBy{
    {"runtimeStart", "startupPreInit", "zeroWords", "runtimeInit", "runtimeExit"},
    {
        {"x", {kPulseHandler, kPeriodStep}},
        {"y", {kPeriodStep, "main"}},
        {"z", {}},  // the host's alone
        {"t", {"main", kPeriodStep}},
        {"o", {"main", kPeriodStep}},
        {"i", {kPeriodStep}},
        {"i", {}, 0, 1, sizeof(float)},
        {"l", {"main"}},
    }};

class WrittenBy : public ImageOnBoard {
  protected:
    explicit WrittenBy(const WriterTable& table = kWrittenBy) : guard(board, table) {
        board.setRamWriteObserver(&guard);
    }
    ~WrittenBy() override { board.setRamWriteObserver(nullptr); }

    // The PC of the period step's store into i, seen by a write watchpoint on the buffer.
    std::uint32_t recordStorePc() {
        const int watch = board.addWatchpoint(variableAddress("i"), recordSlots * sizeof(float),
                                              board::WatchKind::Write);
        const StopReason reason = observe(2 * periodTicks);
        board.removeWatchpoint(watch);
        EXPECT_TRUE(ranAsExpected(reason, StopReason::Watchpoint));
        return board.lastWatchHit() ? board.lastWatchHit()->pc : 0;
    }

    // Stops right after the period step's increment of o (a write watchpoint on o), as the host
    // would, and writes o there: between the increment and the read-back of the index.
    ::testing::AssertionResult writeOInsideTheStep(std::uint32_t value) {
        const int watch = board.addWatchpoint(variableAddress("o"), 4, board::WatchKind::Write);
        const StopReason reason = observe(2 * periodTicks);
        board.removeWatchpoint(watch);
        if (auto result = ranAsExpected(reason, StopReason::Watchpoint); !result) return result;
        if (!code(kPeriodStep).contains(board.lastWatchHit()->pc)) {
            return ::testing::AssertionFailure() << "o was written outside the period step";
        }
        board.write<std::uint32_t>("o", value);
        return ::testing::AssertionSuccess();
    }

    WriterGuard guard;
};

// From reset to the end of the record from reset, with a changing pulse rate and the host
// setting z now and then: no write out of place, and each writer seen where it should write.
TEST_F(WrittenBy, TheImageKeepsToItsTableThroughAFullRecord) {
    board.addPulseSource(board::PulseProfile::ramp(0.0, 20'000.0, 0.0, 12.0));
    const std::uint32_t compares[] = {12'000, 70'000, 47'999};
    for (std::size_t n = 0; n < std::size(compares); ++n) {
        board.scheduleWrite<std::uint32_t>("z", compares[n], 1.0 + 4.0 * static_cast<double>(n));
    }
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(fullRecord + 1));  // the record, then the step that ends it
    const std::vector<Step>& steps = log.steps();
    EXPECT_EQ(steps[steps.size() - 2].o, fullRecord);
    EXPECT_EQ(steps.back().o, 0u);
    EXPECT_EQ(steps.back().t, 0u);
    EXPECT_EQ(steps.back().compare1, static_cast<std::uint16_t>(compares[2]));

    EXPECT_GT(guard.writes(WriterGuard::kDataSections, "zeroWords"), 0u);
    EXPECT_GT(guard.writes(WriterGuard::kDataSections, "runtimeInit"), 0u);
    for (const char* variable : {"y", "o", "t", "l"}) {
        EXPECT_EQ(guard.writes(variable, "main"), 1u) << variable;
    }
    EXPECT_EQ(guard.writes("x", kPeriodStep), fullRecord + 1);
    EXPECT_EQ(guard.writes("y", kPeriodStep), fullRecord + 1);
    EXPECT_EQ(guard.writes("i", kPeriodStep), fullRecord);
    EXPECT_GT(guard.writes("x", kPulseHandler), 100'000u);
    EXPECT_EQ(guard.writes("z"), 0u) << "the host's writes are not the program's";
    EXPECT_EQ(guard.writes("i[0]"), 0u);
}

// A table that leaves the pulse handler out: the first edge stops the run at its store of x.
WriterTable withoutThePulseHandler() {
    WriterTable table = kWrittenBy;
    table.variables.front().functions = {kPeriodStep};
    return table;
}

class WrittenByWithoutThePulseHandler : public WrittenBy {
  protected:
    WrittenByWithoutThePulseHandler() : WrittenBy(withoutThePulseHandler()) {}
};

TEST_F(WrittenByWithoutThePulseHandler, StopsTheRunAtItsFirstStoreOfX) {
    ASSERT_TRUE(runToIdle());
    addEdges({board.seconds() + 1e-4});
    EXPECT_EQ(board.runFor(periodTicks), StopReason::Error);
    ASSERT_TRUE(board.error());
    const std::string& message = board.error()->message;
    EXPECT_NE(message.find("x written by " + kPulseHandler), std::string::npos) << message;
    EXPECT_TRUE(code(kPulseHandler).contains(board.error()->pc)) << message;
    EXPECT_NE(message.find("at PC " + board::hex(board.error()->pc)), std::string::npos);
}

// A narrow conditional branch (B<cond> T1) and an unconditional one (B T2).
constexpr std::uint16_t kBranchMask = 0xF000, kConditionalBranch = 0xD000;
constexpr std::uint16_t kUnconditionalBranch = 0xE000, kUnconditionalOffsetBits = 0x07FF;
constexpr unsigned kAlways = 0xE;      // condition codes 1110 and 1111 are not branches
constexpr std::uint32_t kPcAhead = 4;  // a Thumb branch counts from its address + 4
constexpr std::uint32_t kStoreBlockReach = 12;

// The conditional branch of the period step that jumps to the block holding the store into i
// becomes an unconditional one: the store then happens whatever index was read back.
::testing::AssertionResult removeIndexGuard(Board& board, std::uint32_t storePc) {
    const elfimage::ElfImage elf(board.image().path().string());
    std::vector<std::uint32_t> guards;
    std::uint32_t target = 0;
    for (const thumb::Instruction& instruction :
         thumb::instructionsOf(elf, *elf.findSymbol(kPeriodStep))) {
        const std::uint16_t word = instruction.first;
        if (instruction.wide || (word & kBranchMask) != kConditionalBranch ||
            ((word >> 8) & 0xF) >= kAlways) {
            continue;
        }
        const auto offset = static_cast<std::int32_t>(static_cast<std::int8_t>(word & 0xFF)) * 2;
        const std::uint32_t to =
            instruction.address + kPcAhead + static_cast<std::uint32_t>(offset);
        if (to <= storePc && storePc - to <= kStoreBlockReach) {
            guards.push_back(instruction.address);
            target = to;
        }
    }
    if (guards.size() != 1) {
        return ::testing::AssertionFailure()
               << guards.size() << " branches lead to the store at " << board::hex(storePc);
    }
    const auto offset = static_cast<std::uint32_t>(
        (static_cast<std::int32_t>(target) - static_cast<std::int32_t>(guards[0] + kPcAhead)) / 2);
    const auto branch =
        static_cast<std::uint16_t>(kUnconditionalBranch | (offset & kUnconditionalOffsetBits));
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(branch & 0xFF),
                                  static_cast<std::uint8_t>(branch >> 8)};
    board.writeMemory(guards[0], bytes);
    return ::testing::AssertionSuccess();
}

struct OverrunCase {
    const char* name;
    bool guardRemoved;
    std::uint32_t o;  // written by the host between the increment and the read-back
    // How the guard's message begins (what the store covered) and what it says the period step
    // may not write; nothing when the run goes on.
    const char* covered;
    const char* refused;
};

class HostWriteOfOInsideTheStep : public WrittenBy,
                                  public ::testing::WithParamInterface<OverrunCase> {};

TEST_P(HostWriteOfOInsideTheStep, StopsTheRunWhereTheRecordOverruns) {
    const OverrunCase& param = GetParam();
    board.addPulseSource(board::PulseProfile::fixed(3'000.0));
    ASSERT_TRUE(runToIdle());
    const std::uint32_t storePc = recordStorePc();
    ASSERT_TRUE(code(kPeriodStep).contains(storePc));
    if (param.guardRemoved) {
        ASSERT_TRUE(removeIndexGuard(board, storePc));
    }
    ASSERT_TRUE(runSteps(10));

    ASSERT_TRUE(writeOInsideTheStep(param.o));
    if (param.covered == nullptr) {
        EXPECT_TRUE(runSteps(1));
        return;
    }
    EXPECT_EQ(board.runFor(periodTicks), StopReason::Error);
    ASSERT_TRUE(board.error());
    const std::string& message = board.error()->message;
    EXPECT_EQ(message.rfind(param.covered, 0), 0u) << message;
    EXPECT_NE(message.find(" written by " + kPeriodStep + ", which may not write " + param.refused),
              std::string::npos)
        << message;
    EXPECT_EQ(board.error()->pc, storePc);
    EXPECT_NE(message.find("at PC " + board::hex(storePc)), std::string::npos) << message;
}

// i[6000] is l, i[6003] the byte t and the padding after it. o and y, at i[6001] and i[6002],
// are the period step's own variables: by writer alone, a store there cannot be told from the
// step's own writes. Without the patch, the index guard keeps the same host writes harmless.
INSTANTIATE_TEST_SUITE_P(
    WrittenBy, HostWriteOfOInsideTheStep,
    ::testing::Values(OverrunCase{"UnguardedIntoL", true, 6000, "l written", "l (writers: main)"},
                      OverrunCase{"UnguardedOverTAndItsPadding", true, 6003, "t, the padding at 0x",
                                  "the padding at 0x"},
                      OverrunCase{"UnguardedIntoElementZero", true, 0, "i[0] written",
                                  "i[0] (writers: none)"},
                      OverrunCase{"GuardedOnePastTheRecord", false, 6000, nullptr, nullptr},
                      OverrunCase{"GuardedIndexZero", false, 0, nullptr, nullptr}),
    CaseName());

}  // namespace
}  // namespace onboard
