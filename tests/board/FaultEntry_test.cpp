// Fault entry as the detection side asks for it (Board::takeFault): which handler is entered,
// the fault status registers, escalation to HardFault and lockup, on a program of our own.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"

namespace board::testing {
namespace {

// Addresses of the fault registers in the System Control Space. The tests go through these words
// as a program or debugger would, so they check what the registers show, not just what takeFault
// returns.
constexpr std::uint32_t kShcsr = 0xE000ED24, kCfsr = 0xE000ED28, kHfsr = 0xE000ED2C;
constexpr std::uint32_t kMmfar = 0xE000ED34, kBfar = 0xE000ED38;
// The usage fault is exception 6, so its priority is byte 2 of this word, bits 16 to 23.
constexpr std::uint32_t kShpr1 = 0xE000ED18;  // exceptions 4-7, one byte each
// The low nine bits of xPSR hold the number of the exception being handled, 0 in thread mode.
constexpr std::uint32_t kIpsr = 0x1FF;
constexpr std::uint32_t kUsgFaultAct = 1u << 3, kMemFaultAct = 1u << 0;
constexpr std::uint32_t kDhcsr = 0xE000EDF0, kSLockup = 1u << 19;

// One fault and the state expected after its entry. The table leaves the fault's pc at 0 because
// the idle address is known only once the program runs; the test fills it in.
struct FaultCase {
    const char* name;
    Fault fault;
    std::uint32_t shcsrEnables;
    unsigned handler;  // the exception entered
    bool escalated;
    std::uint32_t cfsr, hfsr;
    std::uint32_t mmfar, bfar;
};

// Each test gets its own fixture object and so a new board, which keeps status bits set by one
// fault out of the next test's expectations. If the idle loop isn't reached, the fatal assertion
// in SetUp keeps the test body from running.
class FaultEntryTest : public ::testing::TestWithParam<FaultCase> {
  protected:
    // The program in its idle loop, thread mode, after one interrupt came and went.
    void SetUp() override {
        select(board, 0);
        ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
        idle = board.pc();
    }

    Board board{program("exceptions")};
    std::uint32_t idle = 0;
};

TEST_P(FaultEntryTest, EntersTheHandlerWithItsStatus) {
    const FaultCase& c = GetParam();
    setWord(board, kShcsr, c.shcsrEnables);
    // The parameter is const and shared, so the pc goes into a copy.
    Fault fault = c.fault;
    fault.pc = idle;
    // Read before the fault is taken, since entry pushes a frame and moves SP.
    const std::uint32_t sp = board.readRegister(CoreRegister::SP);
    const FaultTaken taken = board.takeFault(fault);
    ASSERT_FALSE(board.error()) << board.error()->message;
    EXPECT_EQ(taken.exception, c.handler);
    EXPECT_EQ(taken.escalated, c.escalated);
    EXPECT_FALSE(taken.lockup);
    EXPECT_EQ(taken.cost, ExceptionUnit::kEntryCycles);
    EXPECT_EQ(board.pc(), label(board, "fault_handler"));
    EXPECT_EQ(board.readRegister(CoreRegister::XPSR) & kIpsr, c.handler);
    EXPECT_EQ(board.readRegister(CoreRegister::LR), ExceptionUnit::kReturnThreadBasic);
    // The frame's return address is the faulting instruction itself.
    EXPECT_EQ(word(board, sp - 32 + 24), idle);
    EXPECT_EQ(word(board, kCfsr), c.cfsr);
    EXPECT_EQ(word(board, kHfsr), c.hfsr);
    EXPECT_EQ(word(board, kMmfar), c.mmfar);  // both 0 from reset unless the fault sets one
    EXPECT_EQ(word(board, kBfar), c.bfar);
    ASSERT_TRUE(board.exceptions().current());
    EXPECT_EQ(board.exceptions().current()->exception, c.handler);
    // The clock has already moved on by the entry cost when takeFault returns, so subtracting it
    // gives the cycle at which entry began.
    EXPECT_EQ(board.exceptions().current()->since, board.cycles() - taken.cost);
}

constexpr std::uint32_t kUsage = ExceptionUnit::kUsgFaultEna, kMem = ExceptionUnit::kMemFaultEna;
constexpr std::uint32_t kBus = ExceptionUnit::kBusFaultEna;
using F = FaultStatus;
// The initialisers are positional and follow FaultCase's field order. A case escalates when the
// enable bit of its own fault class is missing: the precise bus error enables usage and memory
// faults but not bus faults, so it ends in exception 3 with FORCED set, and still records its
// address in BFAR.
const FaultCase kCases[] = {
    {"UndefinedEscalatesWhileUsageFaultIsDisabled",
     {FaultKind::UndefinedInstruction, 0, std::nullopt, "udf"},
     0,
     3,
     true,
     F::kUndefInstr,
     F::kForced,
     0,
     0},
    {"UndefinedEntersTheEnabledUsageFault",
     {FaultKind::UndefinedInstruction, 0, std::nullopt, "udf"},
     kUsage,
     6,
     false,
     F::kUndefInstr,
     0,
     0,
     0},
    {"DivideByZeroEntersTheUsageFault",
     {FaultKind::DivideByZero, 0, std::nullopt, "udiv"},
     kUsage,
     6,
     false,
     F::kDivByZero,
     0,
     0,
     0},
    {"DataAccessViolationRecordsMmfar",
     {FaultKind::DataAccessViolation, 0, 0xE0100000u, "store"},
     kMem,
     4,
     false,
     F::kDaccViol | F::kMmarValid,
     0,
     0xE0100000u,
     0},
    {"PreciseBusErrorRecordsBfarAndEscalates",
     {FaultKind::PreciseDataBusError, 0, 0x30000000u, "load"},
     kUsage | kMem,
     3,
     true,
     F::kPreciseErr | F::kBfarValid,
     F::kForced,
     0,
     0x30000000u},
    {"InstructionBusErrorEntersTheBusFault",
     {FaultKind::InstructionBusError, 0, std::nullopt, "fetch"},
     kBus,
     5,
     false,
     F::kIBusErr,
     0,
     0,
     0},
};
// GoogleTest builds the test names from these strings, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, FaultEntryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.name);
                         });

// Reuses the idle-loop set-up without its parameters: tests declared with TEST_F must not call
// GetParam().
class FaultEscalationTest : public FaultEntryTest {};

TEST_F(FaultEscalationTest, EnabledFaultThatCannotPreemptEscalates) {
    setWord(board, kShcsr, kUsage);
    setWord(board, kShpr1, 0x00400000);                // the usage fault at 0x40
    // BASEPRI masks every configurable priority value equal to or above its own, so 0x40 blocks a
    // usage fault at 0x40. HardFault's fixed priority of -1 is out of its reach.
    board.writeRegister(CoreRegister::BASEPRI, 0x40);  // as urgent as the usage fault
    const FaultTaken taken =
        board.takeFault({FaultKind::UndefinedInstruction, idle, std::nullopt, "udf"});
    EXPECT_EQ(taken.exception, ExceptionUnit::kHardFault);
    EXPECT_TRUE(taken.escalated);
    EXPECT_EQ(word(board, kHfsr), FaultStatus::kForced);
    // The fault is handled as HardFault, so the usage fault must not be marked active even though
    // its CFSR bit names the cause.
    EXPECT_EQ(word(board, kShcsr) & kUsgFaultAct, 0u);
}

// Both priorities keep their reset value of 0, and an equal priority can't preempt. The second
// fault therefore escalates although its own handler is enabled.
TEST_F(FaultEscalationTest, FaultInTheUsageFaultHandlerNestsIntoHardFault) {
    setWord(board, kShcsr, kUsage | kMem);
    ASSERT_EQ(
        board.takeFault({FaultKind::UndefinedInstruction, idle, std::nullopt, "udf"}).exception,
        ExceptionUnit::kUsageFault);
    EXPECT_EQ(word(board, kShcsr) & kUsgFaultAct, kUsgFaultAct);
    // The memory management fault is as urgent as the usage fault it would interrupt.
    const FaultTaken nested = board.takeFault(
        {FaultKind::DataAccessViolation, board.pc(), 0x40000000u, "store in the handler"});
    EXPECT_EQ(nested.exception, ExceptionUnit::kHardFault);
    EXPECT_TRUE(nested.escalated);
    EXPECT_EQ(board.readRegister(CoreRegister::LR), ExceptionUnit::kReturnHandler);
    // The interrupted usage fault stays active under HardFault, while the memory fault never
    // becomes active because it was escalated.
    EXPECT_EQ(word(board, kShcsr) & (kUsgFaultAct | kMemFaultAct), kUsgFaultAct);
    EXPECT_EQ(board.exceptions().activeExceptions().size(), 2u);
}

// FAULTMASK raises the execution priority to -1, which is HardFault's own, and a running HardFault
// handler is at that level too. A further fault then has no handler that could preempt, and the
// core locks up.
TEST_F(FaultEscalationTest, FaultWhereHardFaultCannotBeTakenLocksUp) {
    struct Blocked {
        const char* why;
        std::function<void(Board&, std::uint32_t)> setUp;
        const char* where;
    };
    const Blocked cases[] = {
        {"FAULTMASK", [](Board& b, std::uint32_t) { b.writeRegister(CoreRegister::FAULTMASK, 1); },
         "in thread mode with FAULTMASK set"},
        {"in HardFault",
         [](Board& b, std::uint32_t pc) {
             b.takeFault({FaultKind::UndefinedInstruction, pc, std::nullopt, "first"});
         },
         "in HardFault"},
    };
    for (const Blocked& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case needs a board of its own, because the lockup ends the run with an error.
        Board fresh(program("exceptions"));
        select(fresh, 0);
        ASSERT_EQ(fresh.runUntilIdle(), StopReason::Idle);
        c.setUp(fresh, fresh.pc());
        // Shows that the set-up alone doesn't lock up, so the bit seen later comes from the second
        // fault.
        EXPECT_EQ(word(fresh, kDhcsr) & kSLockup, 0u);
        const FaultTaken taken =
            fresh.takeFault({FaultKind::DivideByZero, fresh.pc(), std::nullopt, "udiv r0, r1"});
        EXPECT_TRUE(taken.lockup);
        // No handler is entered, so there is no exception number to report.
        EXPECT_EQ(taken.exception, 0u);
        ASSERT_TRUE(fresh.error());
        const std::string& message = fresh.error()->message;
        // A match at position 0 means the message starts with this text; the PC after it varies
        // with the program and is not compared.
        EXPECT_EQ(message.rfind("lockup: divide by zero (DIVBYZERO) (udiv r0, r1) at PC ", 0), 0u)
            << message;
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
        // A debugger sees the state the board stopped in, until a reset ends it.
        EXPECT_NE(word(fresh, kDhcsr) & kSLockup, 0u);
        fresh.reset();
        EXPECT_EQ(word(fresh, kDhcsr) & kSLockup, 0u);
    }
}

}  // namespace
}  // namespace board::testing
