// The order of every access the pulse handler and interrupto make, variables and registers
// together: each variable is watched for reads and writes, and each watch stop notes how many
// register accesses the access log held by then.
#include <map>

#include "OnBoard.h"

namespace onboard {
namespace {

const std::map<std::uint32_t, std::string> kRegisters = {
    {address::timer0Vector, "timer 0 vector"},
    {address::timer0CcControl0, "timer 0 CC0 control"},
    {address::timer0CcControl1, "timer 0 CC1 control"},
    {address::timer0CcValue1, "timer 0 CCR1"},
    {address::port1Input, "P1 input"},
    {address::port4InterruptEnable, "P4 interrupt enable"},
    {address::port4InterruptFlag, "P4 interrupt flag"},
    {address::timer2CcControl0, "timer 2 CC0 control"},
    {address::timer2CcControl1, "timer 2 CC1 control"},
};

class HandlerAccesses : public ImageOnBoard {
  protected:
    // Runs until `steps` more period steps are done, and returns every access of the handler,
    // "R name" or "W name", in order. Accesses of other handlers are left out.
    std::vector<std::string> accessesOf(const std::string& handler, std::size_t steps) {
        std::map<std::uint32_t, std::string> variables;
        std::vector<int> watches;
        for (const char* name : {"x", "y", "z", "t", "o", "i", "l"}) {
            const board::Symbol& symbol = board.image().symbol(name);
            variables[symbol.address] = name;
            watches.push_back(
                board.addWatchpoint(symbol.address, symbol.size, board::WatchKind::Access));
        }
        const Code mine = code(handler);
        std::vector<std::pair<std::size_t, std::string>> ram;  // (log records before, access)
        const std::size_t first = log.recordsSeen();
        const std::size_t target = log.steps().size() + steps;
        StopReason reason;
        while ((reason = observe(4 * periodTicks, [&] { return log.steps().size() >= target; })) ==
               StopReason::Watchpoint) {
            const board::WatchHit& hit = *board.lastWatchHit();
            if (!mine.contains(hit.pc)) continue;
            auto variable = variables.upper_bound(hit.address);
            --variable;
            ram.emplace_back(log.recordsSeen(),
                             std::string(hit.write ? "W " : "R ") + variable->second);
        }
        for (int watch : watches) board.removeWatchpoint(watch);
        EXPECT_TRUE(ranAsExpected(reason, StopReason::Predicate));

        // Merge: a register access from the log, or the RAM accesses that came before it.
        std::vector<std::string> accesses;
        const auto& records = board.accessLog().records();
        const std::size_t base = log.recordsSeen() - records.size();
        auto next = ram.begin();
        for (std::size_t seen = first; seen < log.recordsSeen(); ++seen) {
            for (; next != ram.end() && next->first <= seen; ++next)
                accesses.push_back(next->second);
            const AccessRecord& record = records[seen - base];
            if (!mine.contains(record.pc)) continue;
            const auto name = kRegisters.find(record.address);
            accesses.push_back(
                std::string(record.write ? "W " : "R ") +
                (name == kRegisters.end() ? board.registerName(record.address) : name->second));
        }
        for (; next != ram.end(); ++next) accesses.push_back(next->second);
        return accesses;
    }
};

using Accesses = std::vector<std::string>;

// The count first, then the enable set again, and the flag cleared last (both read-modify-writes).
TEST_F(HandlerAccesses, PulseHandlerCountsThenClearsItsFlagLast) {
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(1));
    addEdges({secondsAt(nextWrap()) - periodSeconds / 2});
    EXPECT_EQ(accessesOf("port4_ISR_handler", 1),
              (Accesses{"R x", "W x", "R P4 interrupt enable", "W P4 interrupt enable",
                        "R P4 interrupt flag", "W P4 interrupt flag"}));
}

// The first entry takes channel 1's code and clears its flag; the re-entry takes the overflow and
// runs the period step, here with a sample stored (t read, since the input is high).
TEST_F(HandlerAccesses, InterruptoTakesChannel1ThenRunsThePeriodStep) {
    ASSERT_TRUE(runToIdle());
    ASSERT_TRUE(runSteps(1));
    EXPECT_EQ(accessesOf("interrupto", 1), (Accesses{"R timer 0 vector",
                                                     "R timer 0 CC1 control",
                                                     "W timer 0 CC1 control",  // entry 1
                                                     "R timer 0 vector",
                                                     "R x",
                                                     "W y",
                                                     "W x",
                                                     "R timer 0 CC0 control",
                                                     "W timer 0 CC0 control",  // entry 2
                                                     "R P1 input",
                                                     "R t",
                                                     "R o",
                                                     "R o",
                                                     "W o",
                                                     "R o",
                                                     "R y",
                                                     "W i",
                                                     "W t",
                                                     "R z",
                                                     "W timer 0 CCR1"}));
}

struct DecisionCase {
    const char* name;
    bool inputLow;
    std::uint8_t t;
    std::uint32_t o;
    Accesses decision;  // the record decision's accesses, from the input read to the t write
};

class RecordDecision : public HandlerAccesses,
                       public ::testing::WithParamInterface<DecisionCase> {};

// The input is read first, t only when the input is high, o only when a sample may be due.
TEST_P(RecordDecision, ReadsTheInputFirstAndTOnlyWhenItIsHigh) {
    const DecisionCase& param = GetParam();
    ASSERT_TRUE(runToIdle());
    board.write<std::uint32_t>("z", 48'000);  // no channel-1 entry: one entry per period
    ASSERT_TRUE(runSteps(2));
    board.write<std::uint8_t>("t", param.t);
    board.write<std::uint32_t>("o", param.o);
    if (param.inputLow) {
        board.addPinLevels({{board.seconds() + 1e-4, board::Drive::Low}});
    }
    Accesses expected = {"R timer 0 vector",     "R x", "W y", "W x", "R timer 0 CC0 control",
                         "W timer 0 CC0 control"};
    expected.insert(expected.end(), param.decision.begin(), param.decision.end());
    expected.insert(expected.end(), {"R z", "W timer 0 CCR1"});
    EXPECT_EQ(accessesOf("interrupto", 1), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Handlers, RecordDecision, ::testing::Values(
    DecisionCase{"RecordingInputHigh", false, 1, 7,
                 {"R P1 input", "R t", "R o", "R o", "W o", "R o", "R y", "W i", "W t"}},
    DecisionCase{"IdleInputLow",       true,  0, 0,
                 {"R P1 input", "R o", "R o", "W o", "R o", "R y", "W i", "W t"}},
    DecisionCase{"IdleInputHigh",      false, 0, 0,
                 {"R P1 input", "R t", "W o", "W t"}},
    DecisionCase{"FullInputHigh",      false, 1, 5999,
                 {"R P1 input", "R t", "R o", "W o", "W t"}},
    DecisionCase{"FullInputLow",       true,  1, 5999,
                 {"R P1 input", "R o", "W o", "W t"}}),
    CaseName());
// clang-format on

// timer2 touches no variable: its runs are its three register accesses each, nothing else.
TEST_F(HandlerAccesses, Timer2TouchesNoVariable) {
    ASSERT_TRUE(runToIdle());
    const Accesses accesses = accessesOf("timer2", 3);
    ASSERT_GE(accesses.size(), 3u * 5);
    ASSERT_EQ(accesses.size() % 3, 0u);
    for (std::size_t run = 0; run < accesses.size(); run += 3) {
        EXPECT_EQ(
            Accesses(accesses.begin() + static_cast<std::ptrdiff_t>(run),
                     accesses.begin() + static_cast<std::ptrdiff_t>(run + 3)),
            (Accesses{"R timer 2 CC1 control", "R timer 2 CC0 control", "W timer 2 CC0 control"}));
    }
}

}  // namespace
}  // namespace onboard
