// Halting debug as a probe drives it: the debug registers written and read through the board's
// memory access, the way a debug port's accesses arrive between runs, and the core's reaction
// in the board's runs (halt, step, resume, breakpoints, watchpoints, vector catch, AIRCR's
// resets).
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "TestSupport.h"

namespace board::testing {
namespace {

constexpr std::uint32_t kDhcsr = 0xE000EDF0, kDfsr = 0xE000ED30, kDemcr = 0xE000EDFC;
constexpr std::uint32_t kHfsr = 0xE000ED2C;
constexpr std::uint32_t kAircr = 0xE000ED0C;
constexpr std::uint32_t kFpCtrl = 0xE0002000, kFpComp0 = 0xE0002008;
constexpr std::uint32_t kDwtComp0 = 0xE0001020, kDwtMask0 = 0xE0001024;
constexpr std::uint32_t kDwtFunction0 = 0xE0001028, kDwtCtrl = 0xE0001000;
constexpr std::uint32_t kDwtCyccnt = 0xE0001004;
constexpr std::uint32_t kKey = 0xA05F0000;
constexpr std::uint32_t kDebugEn = DebugControl::kCDebugEn, kHalt = DebugControl::kCHalt;
constexpr std::uint32_t kStep = DebugControl::kCStep, kMaskInts = DebugControl::kCMaskInts;
constexpr std::uint32_t kFpKeyEnable = Fpb::kKey | Fpb::kEnable;
constexpr std::uint32_t kReplaceLower = 1u << 30, kReplaceUpper = 2u << 30;
constexpr std::uint32_t kTimer0Ctl = 0x40000000;

std::uint32_t codeAddress(const Board& board, const std::string& name) {
    return board.image().symbol(name).address & ~1u;
}

class HaltingDebugTest : public ::testing::Test {
  protected:
    // idle_timer: timer 0's interrupt every 1000 cycles; its handler counts in `count`.
    Board board{program("idle_timer")};

    bool sHalt() { return (word(board, kDhcsr) & DebugControl::kSHalt) != 0; }
    // DFSR's events, cleared after the read as a debugger does.
    std::uint32_t takeEvents() {
        const std::uint32_t events = word(board, kDfsr);
        setWord(board, kDfsr, events);
        return events;
    }
    void breakAt(std::uint32_t address) {
        const std::uint32_t replace = (address & 2u) != 0 ? kReplaceUpper : kReplaceLower;
        setWord(board, kFpComp0, (address & Fpb::kCompAddress) | replace | Fpb::kCompEnable);
        setWord(board, kFpCtrl, kFpKeyEnable);
    }
};

TEST_F(HaltingDebugTest, HaltStopsTimeUntilResumed) {
    setWord(board, kDemcr, DebugControl::kTrcEna);
    setWord(board, kDwtCtrl, Dwt::kCycCntEna);
    ASSERT_EQ(board.runFor(5000), StopReason::TimeReached);
    setWord(board, kDhcsr, kKey | kDebugEn | kHalt);
    EXPECT_TRUE(sHalt());
    EXPECT_EQ(takeEvents(), DebugControl::kDfsrHalted);
    const Cycles at = board.cycles();
    const std::uint32_t count = board.read<std::uint32_t>("count");
    const std::uint32_t cyccnt = word(board, kDwtCyccnt);
    EXPECT_EQ(board.runFor(10000), StopReason::Halted);
    EXPECT_EQ(board.cycles(), at);
    EXPECT_EQ(board.read<std::uint32_t>("count"), count);
    EXPECT_EQ(word(board, kDwtCyccnt), cyccnt);
    setWord(board, kDhcsr, kKey | kDebugEn);  // C_HALT cleared: resume
    EXPECT_FALSE(sHalt());
    EXPECT_EQ(board.runFor(10000), StopReason::TimeReached);
    EXPECT_EQ(board.read<std::uint32_t>("count"), count + 10);
    EXPECT_EQ(word(board, kDwtCyccnt), cyccnt + 10000);
}

TEST_F(HaltingDebugTest, DebugOffResumesAHaltedCore) {
    setWord(board, kDhcsr, kKey | kDebugEn | kHalt);
    setWord(board, kDhcsr, kKey);
    EXPECT_FALSE(sHalt());
    EXPECT_EQ(board.runFor(1000), StopReason::TimeReached);
}

TEST_F(HaltingDebugTest, StepRunsOneInstructionThenHaltsAgain) {
    setWord(board, kDhcsr, kKey | kDebugEn | kHalt);
    takeEvents();
    const std::uint32_t pc = board.pc();
    const std::uint64_t instructions = board.instructions();
    setWord(board, kDhcsr, kKey | kDebugEn | kStep);
    EXPECT_TRUE(sHalt());
    EXPECT_EQ(takeEvents(), DebugControl::kDfsrHalted);
    EXPECT_EQ(board.instructions(), instructions + 1);
    EXPECT_NE(board.pc(), pc);  // the reset handler's first instruction is no loop
    EXPECT_EQ(board.runFor(100), StopReason::Halted);
}

TEST_F(HaltingDebugTest, MaskedStepLeavesAPendingInterruptWaiting) {
    const std::uint32_t idle = codeAddress(board, "idle");
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    ASSERT_EQ(board.pc(), idle);
    // Let the timer's interrupt come due under PRIMASK, then halt and lift the mask.
    board.writeRegister(CoreRegister::PRIMASK, 1);
    ASSERT_EQ(board.runFor(2000), StopReason::TimeReached);
    ASSERT_TRUE(board.nvic().nextPending().has_value());
    setWord(board, kDhcsr, kKey | kDebugEn | kHalt);
    board.writeRegister(CoreRegister::PRIMASK, 0);
    setWord(board, kDhcsr, kKey | kDebugEn | kHalt | kMaskInts);
    setWord(board, kDhcsr, kKey | kDebugEn | kStep | kMaskInts);
    EXPECT_FALSE(board.exceptions().active().has_value());
    EXPECT_EQ(board.pc(), idle);  // the idle loop branches to itself
    setWord(board, kDhcsr, kKey | kDebugEn | kHalt);
    setWord(board, kDhcsr, kKey | kDebugEn | kStep);  // unmasked: the entry is the step
    EXPECT_TRUE(board.exceptions().active().has_value());
    EXPECT_EQ(board.pc(), codeAddress(board, "irq8_handler"));
}

TEST_F(HaltingDebugTest, FlashPatchBreakpointHaltsBeforeItsInstructionEveryTime) {
    const std::uint32_t handler = codeAddress(board, "irq8_handler");
    setWord(board, kDhcsr, kKey | kDebugEn);
    breakAt(handler);
    EXPECT_EQ(board.runFor(100000), StopReason::Halted);
    EXPECT_EQ(board.pc(), handler);
    EXPECT_EQ(takeEvents(), DebugControl::kDfsrBkpt);
    EXPECT_EQ(board.read<std::uint32_t>("count"), 0u);
    const Cycles first = board.cycles();
    // Over it as a debugger goes: comparator off, one step, comparator on, resume.
    setWord(board, kFpComp0, 0);
    setWord(board, kDhcsr, kKey | kDebugEn | kStep);
    breakAt(handler);
    setWord(board, kDhcsr, kKey | kDebugEn);
    EXPECT_EQ(board.runFor(100000), StopReason::Halted);
    EXPECT_EQ(board.pc(), handler);
    EXPECT_EQ(board.read<std::uint32_t>("count"), 1u);
    // One timer period apart, give or take the entry's and the loop's cycles.
    EXPECT_NEAR(static_cast<double>(board.cycles() - first), 1000.0, 20.0);
    // The unit disabled: the comparator no longer acts.
    setWord(board, kFpCtrl, Fpb::kKey);
    setWord(board, kDhcsr, kKey | kDebugEn);
    EXPECT_EQ(board.runFor(10000), StopReason::TimeReached);
}

// Without C_DEBUGEN a breakpoint's debug event is no halt: the core takes it as a hard fault,
// with DFSR.BKPT and HFSR.DEBUGEVT, and runs on in the handler.
void expectEscalatedBreakpoint(Board& board, std::uint32_t at) {
    EXPECT_EQ(board.runFor(100000), StopReason::TimeReached);
    EXPECT_FALSE(board.error()) << board.error()->message;
    EXPECT_FALSE(board.debugHalted());
    const std::optional<FaultReport> report = board.fault();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->fault.kind, FaultKind::DebugEvent);
    EXPECT_EQ(report->fault.pc, at);
    ASSERT_TRUE(report->taken);
    EXPECT_EQ(report->taken->exception, ExceptionUnit::kHardFault);
    EXPECT_TRUE(report->inHandler);
    EXPECT_EQ(word(board, kHfsr), FaultStatus::kDebugEvt);
    EXPECT_EQ(word(board, kDfsr), DebugControl::kDfsrBkpt);
    EXPECT_EQ(board.read<std::uint32_t>("count"), 0u);  // the handler never ran
}

TEST_F(HaltingDebugTest, FlashPatchBreakpointWithoutHaltingDebugIsAHardFault) {
    const std::uint32_t handler = codeAddress(board, "irq8_handler");
    breakAt(handler);
    expectEscalatedBreakpoint(board, handler);
}

TEST_F(HaltingDebugTest, BreakpointInstructionHaltsOnlyWithDebugEnabled) {
    const std::uint32_t handler = codeAddress(board, "irq8_handler");
    const std::uint8_t bkpt[2] = {0x11, 0xBE};  // BKPT #0x11, as a debugger patches it in
    board.writeMemory(handler, bkpt);
    setWord(board, kDhcsr, kKey | kDebugEn);
    EXPECT_EQ(board.runFor(100000), StopReason::Halted);
    EXPECT_EQ(board.pc(), handler);
    EXPECT_EQ(takeEvents(), DebugControl::kDfsrBkpt);
    EXPECT_FALSE(board.error().has_value());
    EXPECT_FALSE(board.fault().has_value());
    EXPECT_EQ(word(board, kHfsr), 0u);
    setWord(board, kDhcsr, kKey);  // the debugger leaves: the core resumes at the BKPT
    expectEscalatedBreakpoint(board, handler);
}

TEST_F(HaltingDebugTest, TheDebugMonitorIsRefusedSoABreakpointEventGoesToHardFault) {
    // The monitor would take the event before hard fault; the board does not model it and
    // says so, rather than escalating past an enable it was asked for.
    try {
        setWord(board, kDemcr, DebugControl::kMonEn);
        ADD_FAILURE() << "DEMCR.MON_EN was accepted";
    } catch (const BoardError& error) {
        EXPECT_NE(std::string(error.what()).find("debug monitor"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(word(board, kDemcr), 0u);
    const std::uint32_t handler = codeAddress(board, "irq8_handler");
    const std::uint8_t bkpt[2] = {0x11, 0xBE};
    board.writeMemory(handler, bkpt);
    expectEscalatedBreakpoint(board, handler);
}

TEST_F(HaltingDebugTest, BreakpointInTheHardFaultHandlerLocksUpAndDhcsrSaysSo) {
    // The escalation needs HardFault to preempt: from inside its handler nothing can be taken.
    const std::uint8_t bkpt[2] = {0x22, 0xBE};  // BKPT #0x22
    const std::uint32_t handler = codeAddress(board, "irq8_handler");
    const std::uint32_t hardFault = codeAddress(board, "fault_handler");
    board.writeMemory(handler, bkpt);
    board.writeMemory(hardFault, bkpt);
    EXPECT_EQ(board.runFor(100000), StopReason::Error);
    ASSERT_TRUE(board.error());
    const std::string& message = board.error()->message;
    EXPECT_EQ(message.rfind("lockup: debug event (DEBUGEVT) (breakpoint instruction (BKPT) at " +
                                hex(hardFault),
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("in HardFault"), std::string::npos) << message;
    EXPECT_NE(word(board, kDhcsr) & DebugControl::kSLockup, 0u);
    board.reset();
    EXPECT_EQ(word(board, kDhcsr) & DebugControl::kSLockup, 0u);
}

TEST_F(HaltingDebugTest, TheBoardsOwnBreakpointStaysAStopWithoutHaltingDebug) {
    // A debug link's breakpoint is no debug event of the core: the run stops, nothing faults.
    const std::uint32_t handler = codeAddress(board, "irq8_handler");
    board.addBreakpoint(handler);
    EXPECT_EQ(board.runFor(100000), StopReason::Breakpoint);
    EXPECT_EQ(board.pc(), handler);
    EXPECT_FALSE(board.fault().has_value());
    EXPECT_EQ(word(board, kDfsr), 0u);
}

TEST_F(HaltingDebugTest, WatchpointHaltsAfterTheAccessAndMarksItsComparator) {
    struct Case {
        std::uint32_t function;
        bool write;  // the access it halts after: the handler reads `count`, then writes it
    };
    const std::uint32_t count = board.image().symbol("count").address;
    const std::uint32_t handler = codeAddress(board, "irq8_handler");
    for (const Case c : {Case{Dwt::kWatchWrite, true}, Case{Dwt::kWatchRead, false},
                         Case{Dwt::kWatchAccess, false}}) {
        SCOPED_TRACE(c.function);
        board.reset();
        ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);  // past the start-up's zero fill
        setWord(board, kDhcsr, kKey | kDebugEn);
        setWord(board, kDwtComp0, count + 1);  // MASK 2: the low two bits are ignored
        setWord(board, kDwtMask0, 2);
        setWord(board, kDwtFunction0, c.function);
        EXPECT_EQ(board.runFor(100000), StopReason::Halted);
        EXPECT_EQ(takeEvents(), DebugControl::kDfsrDwtTrap);
        ASSERT_TRUE(board.lastWatchHit().has_value());
        EXPECT_EQ(board.lastWatchHit()->address, count);
        EXPECT_EQ(board.lastWatchHit()->write, c.write);
        EXPECT_GT(board.pc(), handler);  // after the instruction, inside the handler
        EXPECT_EQ(board.read<std::uint32_t>("count"), c.write ? 1u : 0u);
        // MATCHED until the debug port reads FUNCTION.
        EXPECT_NE(board.dwt().takeFunction(0) & Dwt::kMatched, 0u);
        EXPECT_EQ(board.dwt().takeFunction(0) & Dwt::kMatched, 0u);
    }
    // A comparator on other bytes never halts; nor does one without halting debug.
    for (const auto& [address, debug] : {std::pair{count + 4, true}, std::pair{count, false}}) {
        board.reset();
        if (debug) setWord(board, kDhcsr, kKey | kDebugEn);
        setWord(board, kDwtComp0, address);
        setWord(board, kDwtMask0, 2);
        setWord(board, kDwtFunction0, Dwt::kWatchAccess);
        EXPECT_EQ(board.runFor(100000), StopReason::TimeReached);
        EXPECT_GT(board.read<std::uint32_t>("count"), 50u);
    }
}

TEST_F(HaltingDebugTest, FaultVectorCatchHaltsAtTheHandlerItTook) {
    struct Case {
        FaultKind kind;
        std::uint32_t shcsrEnables;  // the configurable faults' own handlers
        std::uint32_t catches;       // DEMCR's vector catch bits
        bool halts;
    };
    constexpr std::uint32_t kShcsr = 0xE000ED24;
    constexpr std::uint32_t kHardErr = 1u << 10, kStatErr = 1u << 7, kChkErr = 1u << 6;
    constexpr std::uint32_t kNoCpErr = 1u << 5, kBusErr = 1u << 8, kIntErr = 1u << 9;
    const Case cases[] = {
        {FaultKind::UndefinedInstruction, 0, kHardErr, true},  // escalated to hard fault
        {FaultKind::UndefinedInstruction, 0, kStatErr, false},
        {FaultKind::UndefinedInstruction, ExceptionUnit::kUsgFaultEna, kStatErr, true},
        {FaultKind::UndefinedInstruction, ExceptionUnit::kUsgFaultEna, kHardErr, false},
        {FaultKind::DivideByZero, ExceptionUnit::kUsgFaultEna, kChkErr, true},
        {FaultKind::NoCoprocessor, ExceptionUnit::kUsgFaultEna, kNoCpErr | kStatErr, true},
        {FaultKind::StackingBusError, ExceptionUnit::kBusFaultEna, kIntErr, true},
        {FaultKind::PreciseDataBusError, ExceptionUnit::kBusFaultEna, kIntErr, false},
        {FaultKind::PreciseDataBusError, ExceptionUnit::kBusFaultEna, kBusErr, true},
    };
    const std::uint32_t handler = codeAddress(board, "fault_handler");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        board.reset();
        ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
        setWord(board, kShcsr, c.shcsrEnables);
        setWord(board, kDhcsr, kKey | kDebugEn);
        setWord(board, kDemcr, c.catches);
        board.takeFault({c.kind, board.pc(), 0x20000000, "a test's fault"});
        ASSERT_FALSE(board.error().has_value()) << board.error()->message;
        EXPECT_EQ(board.pc(), handler);
        EXPECT_EQ(board.debugHalted(), c.halts);
        EXPECT_EQ(word(board, kDfsr), c.halts ? DebugControl::kDfsrVCatch : 0u);
    }
}

TEST_F(HaltingDebugTest, PowerOnResetLeavesDebugStateAndTheComparators) {
    setWord(board, kDhcsr, kKey | kDebugEn);
    breakAt(codeAddress(board, "irq8_handler"));
    ASSERT_EQ(board.runFor(100000), StopReason::Halted);
    board.reset();
    EXPECT_FALSE(board.debugHalted());
    EXPECT_EQ(board.runFor(100000), StopReason::TimeReached);
}

class ResetRequestTest : public ::testing::Test {
  protected:
    // reset_request: asks for a system reset on its first start, idles on its second.
    Board board{program("reset_request")};
    void SetUp() override { board.write<std::uint32_t>("starts", 0); }
};

TEST_F(ResetRequestTest, ProgramsRequestResetsTheSystemButKeepsRam) {
    EXPECT_EQ(board.runUntilIdle(), StopReason::Idle);
    EXPECT_EQ(board.pc(), codeAddress(board, "idle"));
    EXPECT_EQ(board.read<std::uint32_t>("starts"), 2u);
    ASSERT_EQ(board.resets().size(), 1u);
    EXPECT_EQ(board.resets()[0].cause, ResetCause::SystemResetRequest);
    EXPECT_STREQ(toString(board.resets()[0].cause), "system-reset-request");
    EXPECT_GT(board.resets()[0].cycle, 0u);
}

TEST_F(ResetRequestTest, VectorCatchHaltsAtTheResetVectorWithThePeripheralsReset) {
    setWord(board, kDhcsr, kKey | kDebugEn);
    setWord(board, kDemcr, DebugControl::kVcCoreReset);
    (void)board.debugControl().takeStatus();  // the power-on reset's S_RESET_ST
    EXPECT_EQ(board.runUntilIdle(), StopReason::Halted);
    EXPECT_TRUE(board.debugHalted());
    EXPECT_EQ(board.pc(), codeAddress(board, "reset_handler"));
    EXPECT_EQ(word(board, kDfsr), DebugControl::kDfsrVCatch);
    EXPECT_NE(board.debugControl().takeStatus() & DebugControl::kSResetSt, 0u);
    EXPECT_EQ(board.debugControl().takeStatus() & DebugControl::kSResetSt, 0u);
    EXPECT_EQ(board.read<std::uint32_t>("starts"), 1u);                             // RAM kept
    EXPECT_EQ(board.readMemory(kTimer0Ctl, 2), (std::vector<std::uint8_t>{0, 0}));  // reset
    ASSERT_EQ(board.resets().size(), 1u);
    setWord(board, kDhcsr, kKey | kDebugEn);
    EXPECT_EQ(board.runUntilIdle(), StopReason::Idle);
    EXPECT_EQ(board.read<std::uint32_t>("starts"), 2u);
}

TEST_F(ResetRequestTest, DebuggersSystemResetActsAtOnceAndHaltsWhenCaught) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    setWord(board, kDhcsr, kKey | kDebugEn | kHalt);
    setWord(board, kDemcr, DebugControl::kVcCoreReset);
    const Cycles at = board.cycles();
    setWord(board, kAircr, 0x05FA0004);  // VECTKEY, SYSRESETREQ: what `reset halt` writes
    ASSERT_EQ(board.resets().size(), 2u);
    EXPECT_EQ(board.resets()[1].cause, ResetCause::SystemResetRequest);
    EXPECT_EQ(board.resets()[1].cycle, at);
    EXPECT_TRUE(board.debugHalted());
    EXPECT_EQ(board.pc(), codeAddress(board, "reset_handler"));
    EXPECT_NE(word(board, kDfsr) & DebugControl::kDfsrVCatch, 0u);
    EXPECT_EQ(board.read<std::uint32_t>("starts"), 2u);
    // Without the catch and with the core running, the reset runs on from the vector.
    setWord(board, kDemcr, 0);
    setWord(board, kDhcsr, kKey | kDebugEn);
    setWord(board, kAircr, 0x05FA0004);
    EXPECT_FALSE(board.debugHalted());
    EXPECT_EQ(board.runUntilIdle(), StopReason::Idle);
    EXPECT_EQ(board.read<std::uint32_t>("starts"), 3u);
}

TEST_F(ResetRequestTest, VectorResetResetsTheCoreAlone) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    const std::vector<std::uint8_t> timerControl = board.readMemory(kTimer0Ctl, 2);
    ASSERT_NE(timerControl, (std::vector<std::uint8_t>{0, 0}));
    setWord(board, kDhcsr, kKey | kDebugEn | kHalt);
    setWord(board, kAircr, 0x05FA0001);  // VECTKEY, VECTRESET
    ASSERT_EQ(board.resets().size(), 2u);
    EXPECT_EQ(board.resets()[1].cause, ResetCause::VectorReset);
    EXPECT_EQ(board.pc(), codeAddress(board, "reset_handler"));
    EXPECT_TRUE(board.debugHalted());  // C_HALT holds it in debug state
    EXPECT_EQ(board.readMemory(kTimer0Ctl, 2), timerControl);
}

}  // namespace
}  // namespace board::testing
