// Exception entry and return as the board performs them: frames, EXC_RETURN, tail-chaining,
// standing requests, PRIMASK and FAULTMASK, on small programs of our own.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "TestSupport.h"

namespace board::testing {
namespace {

// The stack pointer before any exception. The stack grows down, so a basic frame of 8 words starts
// 32 bytes below this and an extended one of 26 words starts 104 below.
constexpr std::uint32_t kStackTop = 0x20010000;

// The array has room for the extended frame: 8 basic words, S0 to S15 at index 8 to 23, FPSCR at
// 24 and one reserved word. With fewer words the rest stays zero; more than 26 would overrun the
// copy.
std::array<std::uint32_t, 26> frameAt(Board& board, std::uint32_t address, std::size_t words) {
    std::array<std::uint32_t, 26> frame{};
    const auto bytes = board.readMemory(address, 4 * words);
    std::memcpy(frame.data(), bytes.data(), bytes.size());
    return frame;
}

class ExceptionTest : public ::testing::Test {
  protected:
    // Runs the case to its handler's first instruction.
    void runToHandler(std::uint32_t selector, const std::string& handler) {
        // The breakpoint stops before the handler's first instruction, so the registers and the
        // frame are still exactly as exception entry left them. It is taken out again at the end,
        // or the run in finish() would stop at it if the handler were entered once more.
        select(board, selector);
        board.addBreakpoint(label(board, handler));
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // the call still run and may fail as a consequence.
        ASSERT_EQ(board.runFor(100'000), StopReason::Breakpoint);
        EXPECT_EQ(board.pc(), label(board, handler));
        board.removeBreakpoint(label(board, handler));
    }
    void finish() {
        // Lets the handler return and the program reach its idle loop. The values checked
        // afterwards are therefore those the interrupted code found again, not those the handler
        // saw.
        ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
        EXPECT_FALSE(board.error()) << board.error()->message;
    }
    std::uint32_t u32(const std::string& name, std::size_t index = 0) {
        return board.read<std::uint32_t>(name, index);
    }

    Board board{program("exceptions")};
};

TEST_F(ExceptionTest, BasicFrameHoldsTheCallerSavedRegistersAndTheReturnAddress) {
    runToHandler(0, "irq0_handler");
    // This EXC_RETURN value means a return to thread mode on the main stack with a basic frame.
    EXPECT_EQ(board.readRegister(CoreRegister::LR), 0xFFFFFFF9u);
    EXPECT_EQ(board.readRegister(CoreRegister::XPSR) & 0x1FF, 16u);  // IRQ 0
    const std::uint32_t sp = board.readRegister(CoreRegister::SP);
    EXPECT_EQ(sp, kStackTop - 32);
    const auto frame = frameAt(board, sp, 8);
    EXPECT_EQ(frame[0], 0x10101010u);  // r0
    EXPECT_EQ(frame[1], 0xE000E200u);  // r1: ISPR0
    EXPECT_EQ(frame[2], 1u);
    EXPECT_EQ(frame[3], 0x13131313u);
    EXPECT_EQ(frame[4], 0x12121212u);                  // r12
    EXPECT_EQ(frame[5], 0x14141415u);                  // lr
    EXPECT_EQ(frame[6], label(board, "after_basic"));  // the store to ISPR0 made it pending
    // The mask keeps the Thumb bit, bit 24, and the exception number in the low nine bits. A
    // number of 0 is thread mode, so the frame describes the interrupted code and not the handler.
    EXPECT_EQ(frame[7] & 0x010001FFu, 0x01000000u);    // Thumb, thread mode
    finish();
    EXPECT_EQ(u32("saved", 0), 0x10101010u);
    EXPECT_EQ(u32("saved", 2), 1u);
    EXPECT_EQ(u32("saved", 3), 0x13131313u);
    EXPECT_EQ(u32("saved", 4), 0x12121212u);
    EXPECT_EQ(u32("saved", 5), 0x14141415u);
    EXPECT_EQ(board.readRegister(CoreRegister::SP), kStackTop);
    EXPECT_EQ(board.exceptions().entries(), 1u);
    EXPECT_EQ(board.exceptions().returns(), 1u);
    EXPECT_EQ(board.deepestStack(), 32u);  // the frame was the only thing on the stack
}

TEST_F(ExceptionTest, ActiveFloatingPointContextGetsTheExtendedFrameStoredAtEntry) {
    constexpr std::uint32_t kAspenOnly = 0x80000000;  // lazy stacking off
    // FPCCR in little-endian order, with 0x80 as the top byte: bit 31 keeps the automatic
    // floating-point frame on, and the zero in bit 30 turns lazy stacking off. The registers must
    // then be in the frame by the time the handler starts.
    const std::uint8_t fpccr[4] = {0, 0, 0, kAspenOnly >> 24};
    board.writeMemory(0xE000EF34, fpccr);
    runToHandler(1, "irq3_handler");
    // Differs from the basic 0xFFFFFFF9 in bit 4, which is clear when the frame is an extended
    // one.
    EXPECT_EQ(board.readRegister(CoreRegister::LR), 0xFFFFFFE9u);
    EXPECT_EQ(board.readRegister(CoreRegister::CONTROL) & 4u, 0u);  // FPCA cleared on entry
    const std::uint32_t sp = board.readRegister(CoreRegister::SP);
    EXPECT_EQ(sp, kStackTop - 104);
    const auto frame = frameAt(board, sp, 26);
    // The frame holds raw register bits, so they are copied into a float instead of being
    // converted from an integer.
    for (unsigned n = 0; n < 16; ++n) {
        float value;
        std::memcpy(&value, &frame[8 + n], sizeof value);
        EXPECT_EQ(value, 3.0f + static_cast<float>(n)) << "s" << n;
    }
    EXPECT_EQ(frame[24], 0x04000000u);  // FPSCR
    finish();
    for (unsigned n = 0; n < 16; ++n) {
        EXPECT_EQ(board.read<float>("saved_fp", n), 3.0f + static_cast<float>(n)) << "s" << n;
    }
    EXPECT_EQ(u32("saved_fp", 16), 0x04000000u);
    EXPECT_NE(board.readRegister(CoreRegister::CONTROL) & 4u, 0u);  // restored from EXC_RETURN
    EXPECT_EQ(board.readRegister(CoreRegister::SP), kStackTop);
    EXPECT_EQ(board.deepestStack(), 104u);
}

TEST_F(ExceptionTest, ExtendedFrameIsReservedAndStoredAtTheHandlersFirstFpInstruction) {
    constexpr std::uint32_t kFpccr = 0xE000EF34, kFpcar = 0xE000EF38, kLspAct = 1;
    constexpr std::uint32_t kUntouched = 0xA5A5A5A5;  // RAM at power-up
    auto word = [&](std::uint32_t address) { return frameAt(board, address, 1)[0]; };
    // FPCCR is left as it was at reset here, which is what separates this test from the one before
    // it: the same case and the same 104 bytes, but stored later.
    runToHandler(1, "irq3_handler");
    EXPECT_EQ(board.readRegister(CoreRegister::LR), 0xFFFFFFE9u);
    const std::uint32_t sp = board.readRegister(CoreRegister::SP);
    EXPECT_EQ(sp, kStackTop - 104);
    // LSPACT says that space is reserved but the registers are not stored yet. FPCAR remembers
    // where they belong: 8 words, or 32 bytes, above the stack pointer.
    EXPECT_EQ(word(kFpccr) & kLspAct, kLspAct);
    EXPECT_EQ(word(kFpcar), sp + 32);  // the S0 slot
    const auto reserved = frameAt(board, sp, 26);
    // Slots 8 to 24 are S0 to S15 and FPSCR. The power-up pattern proves that entry wrote none of
    // them; slot 25 is the reserved word and is not checked.
    for (unsigned slot = 8; slot < 25; ++slot) EXPECT_EQ(reserved[slot], kUntouched) << slot;
    finish();
    // The flag is dropped once the registers are stored. If it stayed set, a later floating-point
    // instruction would store into a frame that is no longer there.
    EXPECT_EQ(word(kFpccr) & kLspAct, 0u);
    const auto stored = frameAt(board, sp, 26);  // left below the stack by the return
    for (unsigned n = 0; n < 16; ++n) {
        float value;
        std::memcpy(&value, &stored[8 + n], sizeof value);
        EXPECT_EQ(value, 3.0f + static_cast<float>(n)) << "s" << n;
        EXPECT_EQ(board.read<float>("saved_fp", n), 3.0f + static_cast<float>(n)) << "s" << n;
    }
    EXPECT_EQ(stored[24], 0x04000000u);  // FPSCR
    EXPECT_EQ(u32("saved_fp", 16), 0x04000000u);
}

TEST_F(ExceptionTest, MisalignedStackIsRealignedAndRestored) {
    runToHandler(2, "irq0_handler");
    const std::uint32_t sp = board.readRegister(CoreRegister::SP);
    // 0x2000FFF4 less 32 is 0x2000FFD4, which is not a multiple of 8, so entry goes down 4 more
    // bytes.
    EXPECT_EQ(sp, 0x2000FFD0u);  // 0x2000FFF4 - 32, down to 8 bytes
    // Bit 9 of the stacked xPSR records those 4 extra bytes. The return needs it to get back to
    // 0x2000FFF4 rather than 0x2000FFF0.
    EXPECT_NE(frameAt(board, sp, 8)[7] & (1u << 9), 0u);
    finish();
    EXPECT_EQ(u32("saved_sp"), 0x2000FFF4u);
}

TEST_F(ExceptionTest, PendingRequestsRunLowestNumberFirstByTailChaining) {
    select(board, 3);
    finish();
    EXPECT_EQ(u32("before_unmask"), 0u);  // PRIMASK held all three off
    EXPECT_EQ(u32("after_unmask"), 3u);
    EXPECT_EQ(board.read<std::uint8_t>("order", 0), 0);
    EXPECT_EQ(board.read<std::uint8_t>("order", 1), 1);
    EXPECT_EQ(board.read<std::uint8_t>("order", 2), 40);
    // Three handlers run on a single frame: one entry, two changes from handler to handler, and
    // one return that unstacks.
    EXPECT_EQ(board.exceptions().entries(), 1u);
    EXPECT_EQ(board.exceptions().tailChains(), 2u);
    EXPECT_EQ(board.exceptions().returns(), 1u);
    for (unsigned irq : {0u, 1u, 40u}) EXPECT_EQ(board.exceptions().handlerRuns(irq), 1u) << irq;
}

TEST_F(ExceptionTest, InterruptIsTakenRightAfterCpsieI) {
    select(board, 3);
    board.addBreakpoint(label(board, "irq0_handler"));
    ASSERT_EQ(board.runFor(100'000), StopReason::Breakpoint);
    const std::uint32_t sp = board.readRegister(CoreRegister::SP);
    // Word 6 of the frame is the return address, so it tells which instruction the interrupt came
    // in front of.
    EXPECT_EQ(frameAt(board, sp, 8)[6], label(board, "unmasked"));
}

TEST_F(ExceptionTest, InterruptIsTakenRightAfterCpsieIInCodeInRam) {
    // Code in RAM is not in the code map that flags the instructions writing the masks.
    select(board, 0);
    // The ordinary case is run to its end first, so that start-up is over and the memory of the
    // variable can be overwritten with code.
    finish();
    const std::uint32_t code = label(board, "saved");
    const std::uint8_t program[] = {
        0x72, 0xb6,  // cpsid i
        0x08, 0x60,  // str r0, [r1]: pends IRQ 0
        0x62, 0xb6,  // cpsie i
        0x00, 0xbf,  // nop: the interrupt comes before it
        0xfe, 0xe7,  // b .
    };
    board.writeMemory(code, program);
    const std::uint8_t enable[4] = {1, 0, 0, 0};
    board.writeMemory(0xE000E100, enable);  // ISER0
    // The values the store in the routine needs: 1 is the bit of IRQ 0 and ISPR0 is the register
    // that pends it. They are set from outside, as the routine does not load them itself.
    board.writeRegister(CoreRegister::R0, 1);
    board.writeRegister(CoreRegister::R1, 0xE000E200);  // ISPR0
    board.writeRegister(CoreRegister::PC, code);
    // Added after finish(), since the first run also goes through this handler and would have
    // stopped there.
    board.addBreakpoint(label(board, "irq0_handler"));
    ASSERT_EQ(board.runFor(1000), StopReason::Breakpoint);
    // The instructions are 2 bytes each: cpsid at 0, str at 2, cpsie at 4, so the return address
    // is the nop at 6 and nothing ran between unmasking and entry.
    EXPECT_EQ(frameAt(board, board.readRegister(CoreRegister::SP), 8)[6], code + 6);
}

TEST_F(ExceptionTest, FaultmaskHoldsRequestsOffUntilCpsieF) {
    select(board, 4);
    finish();
    EXPECT_EQ(u32("before_unmask"), 0u);
    EXPECT_EQ(u32("after_unmask"), 1u);
    EXPECT_EQ(board.read<std::uint8_t>("order", 0), 2);
}

TEST_F(ExceptionTest, StandingRequestIsTakenAgainUntilItsFlagIsCleared) {
    select(board, 5);
    finish();
    EXPECT_EQ(u32("count"), 3u);
    // The three runs are one entry plus two tail chains. The line is low at the end; while it
    // stayed high, each return would have led back into the handler.
    EXPECT_EQ(board.exceptions().entries(), 1u);
    EXPECT_EQ(board.exceptions().tailChains(), 2u);  // re-entered straight from its own return
    EXPECT_EQ(board.exceptions().handlerRuns(8), 3u);
    EXPECT_FALSE(board.nvic().level(8));
}

TEST_F(ExceptionTest, RequestRaisedInsideAnItBlockWaitsForItsEnd) {
    runToHandler(6, "irq0_handler");
    // The return address is the first instruction after the block, so the handler did not split
    // it.
    EXPECT_EQ(frameAt(board, board.readRegister(CoreRegister::SP), 8)[6], label(board, "after_it"));
    finish();
    EXPECT_EQ(u32("saved"), 5u);
}

TEST_F(ExceptionTest, ProcessStackTakesTheFrameAndTheHandlerRunsOnTheMainStack) {
    constexpr std::uint32_t kProcessTop = 0x2000FF00;
    // Read before the run as the reference: the frame goes to the process stack, so the main stack
    // pointer must have this same value in the handler and after the return.
    const std::uint32_t mainStack = board.readRegister(CoreRegister::MSP);
    runToHandler(7, "irq0_handler");
    // The value for a return to thread mode on the process stack with a basic frame.
    EXPECT_EQ(board.readRegister(CoreRegister::LR), 0xFFFFFFFDu);
    EXPECT_EQ(board.readRegister(CoreRegister::CONTROL), 0u);  // SPSEL cleared in the handler
    EXPECT_EQ(board.readRegister(CoreRegister::PSP), kProcessTop - 32);
    EXPECT_EQ(board.readRegister(CoreRegister::MSP), mainStack);
    EXPECT_EQ(board.readRegister(CoreRegister::SP), mainStack);
    EXPECT_EQ(frameAt(board, kProcessTop - 32, 8)[7] & 0x010001FFu, 0x01000000u);  // thread
    finish();
    // 2 is SPSEL: the return puts the thread back on the process stack, so SP reads as PSP again.
    EXPECT_EQ(board.readRegister(CoreRegister::CONTROL), 2u);
    EXPECT_EQ(board.readRegister(CoreRegister::PSP), kProcessTop);
    EXPECT_EQ(board.readRegister(CoreRegister::SP), kProcessTop);
    EXPECT_EQ(board.readRegister(CoreRegister::MSP), mainStack);
}

TEST_F(ExceptionTest, ReturnValueThatNamesNoModeIsAnInvalidPcUsageFault) {
    select(board, 9);
    board.addBreakpoint(label(board, "fault_handler"));
    ASSERT_EQ(board.runFor(100'000), StopReason::Breakpoint);
    EXPECT_FALSE(board.error());
    // Exception 3 is HardFault. INVPC in CFSR keeps the original cause, and FORCED in HFSR says
    // that it arrived here by escalation.
    EXPECT_EQ(board.readRegister(CoreRegister::XPSR) & 0x1FF, 3u);  // escalated to HardFault
    EXPECT_EQ(board.exceptions().faultStatus().cfsr, FaultStatus::kInvPc);
    EXPECT_EQ(board.exceptions().faultStatus().hfsr, FaultStatus::kForced);
    // The refused value, marked, and IRQ 4 no longer active: HardFault is the only one.
    EXPECT_EQ(board.readRegister(CoreRegister::LR), 0xEFFFFFF5u);
    ASSERT_EQ(board.exceptions().activeExceptions().size(), 1u);
    EXPECT_EQ(board.exceptions().current()->exception, ExceptionUnit::kHardFault);
    EXPECT_EQ(board.nvic().active(), 0u);
}

// What the exception unit does not model stops the run with a message that says so.
TEST(ExceptionRefusalTest, FrameOutsideTheStackAndTheVariablesStopsTheRun) {
    Board board(program("exceptions"));
    select(board, 8);
    // With SP at 0x20008000 the 32-byte frame would start at 0x20007FE0. It is refused before it
    // counts as an entry, and the error stands, so the second run stops at once as well.
    EXPECT_EQ(board.runFor(100'000), StopReason::Error);
    ASSERT_TRUE(board.error());
    EXPECT_EQ(board.error()->message.rfind("exception frame at 0x20007fe0 (SP 0x20008000) lies "
                                           "outside the stack and the variables",
                                           0),
              0u)
        << board.error()->message;
    EXPECT_EQ(board.exceptions().entries(), 0u);
    EXPECT_EQ(board.runFor(10), StopReason::Error) << "until a reset";
}

TEST(ExceptionRefusalTest, VectorTableOutsideMemoryNamesTheEntry) {
    Board board(program("exceptions"));
    const std::uint8_t vtor[4] = {0x00, 0x00, 0x00, 0x30};  // 0x30000000: nothing there
    // The board came out of reset with the original table, so moving it now leaves the start of
    // the program alone and is first felt when IRQ 0 looks up its handler: exception 16, 4 bytes
    // each, hence 0x30000040.
    board.writeMemory(0xE000ED08, vtor);
    select(board, 0);
    ASSERT_EQ(board.runFor(100'000), StopReason::Error);
    EXPECT_EQ(board.error()->message.rfind("the vector table entry of IRQ 0 (VTOR 0x30000000) at "
                                           "0x30000040 is not in memory: the device would fault",
                                           0),
              0u)
        << board.error()->message;
}

TEST(ExceptionRefusalTest, VectorWithoutTheThumbBitNamesTheFault) {
    Board board(program("exceptions"));
    select(board, 0);
    const std::uint32_t handler = label(board, "irq0_handler");  // the Thumb bit cleared
    std::uint8_t entry[4];
    std::memcpy(entry, &handler, sizeof entry);
    // IRQ 0 is exception 16, so its vector is the word at 0x40 of the table at address 0. The
    // label has bit 0 clear, and writing it unchanged is what makes the vector wrong.
    board.writeMemory(4 * 16, entry);
    ASSERT_EQ(board.runFor(100'000), StopReason::Error);
    EXPECT_EQ(board.error()->message.rfind("vector 16 (IRQ 0) is " + hex(handler) +
                                               ", without the Thumb bit: the device would fault",
                                           0),
              0u)
        << board.error()->message;
}

TEST(ExceptionRefusalTest, ReturnWithNoHandlerRunningIsRefused) {
    // Through the board every exception exit comes from a running handler, so the unit is
    // asked directly, as a handler-mode branch to EXC_RETURN with nothing active would.
    RecordingFaults faults;
    Emulator emulator;
    Nvic nvic(faults);
    RamGuard guard(Board::kRam, {0x2000FE00, 0x20010000}, {});
    Priorities priorities(faults);
    SystemConfig config(faults);
    FpContextControl fp(faults);
    ExceptionUnit unit(
        {emulator, nvic, priorities, config, fp, guard, faults, [] { return Cycles{0}; }});
    // The value itself is a valid one, so the missing handler is the one thing left to refuse. The
    // call gives 0, reports the error and does not count a return.
    EXPECT_EQ(unit.exceptionReturn(ExceptionUnit::kReturnThreadBasic), 0u);
    EXPECT_EQ(faults.errors, std::vector<std::string>{"exception return with no handler running"});
    EXPECT_EQ(unit.returns(), 0u);
}

TEST(ExceptionRefusalTest, ResetVectorWithoutTheThumbBitIsAFault) {
    Board board(program("exceptions"));
    const std::uint32_t entry = label(board, "reset_handler");  // Thumb bit cleared
    std::uint8_t bytes[4];
    std::memcpy(bytes, &entry, sizeof bytes);
    board.writeMemory(4, bytes);
    // The reset vector, the word at address 4, is read at reset, so the patched one takes effect
    // here and not when it is written.
    board.reset();
    ASSERT_TRUE(board.error());
    EXPECT_EQ(board.error()->message,
              "the reset vector " + hex(entry) + " lacks the Thumb bit: the device would fault");
    EXPECT_EQ(board.error()->pc, entry);
    // The error from the reset already bars the run, which is why the instruction count stays at
    // 0.
    EXPECT_EQ(board.runFor(100), StopReason::Error);
    EXPECT_EQ(board.instructions(), 0u);
}

}  // namespace
}  // namespace board::testing
