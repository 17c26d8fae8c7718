// What the debug link uses: single steps, breakpoints, watchpoints, registers, memory and
// peripheral reads without side effects, and halting.
#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.h"

namespace board::testing {
namespace {

class DebuggerTest : public ::testing::Test {
  protected:
    Board board{program("idle_timer"), logged()};
};

TEST_F(DebuggerTest, StepExecutesOneInstructionFromReset) {
    const std::uint32_t entry = board.pc();
    EXPECT_EQ(entry, label(board, "reset_handler"));
    EXPECT_EQ(board.step(), StopReason::Step);
    EXPECT_EQ(board.instructions(), 1u);
    EXPECT_EQ(board.pc(), label(board, "hold_watchdog"));  // bl hold_watchdog
    EXPECT_EQ(board.step(), StopReason::Step);
    EXPECT_EQ(board.instructions(), 2u);
}

TEST_F(DebuggerTest, BreakpointStopsBeforeItsInstructionEvenWhenARunStartsThere) {
    const std::uint32_t handler = label(board, "irq8_handler");
    board.addBreakpoint(handler);
    ASSERT_EQ(board.runFor(10'000), StopReason::Breakpoint);
    EXPECT_EQ(board.pc(), handler);
    const std::uint32_t count = board.read<std::uint32_t>("count");
    const std::uint64_t instructions = board.instructions();
    ASSERT_EQ(board.runFor(10'000), StopReason::Breakpoint);
    EXPECT_EQ(board.instructions(), instructions);
    stepOver(board, handler);
    ASSERT_EQ(board.runFor(10'000), StopReason::Breakpoint);  // the next period
    EXPECT_EQ(board.read<std::uint32_t>("count"), count + 1);
    board.removeBreakpoint(handler);
    EXPECT_EQ(board.runFor(10'000), StopReason::TimeReached);
}

// A debugger may give a breakpoint's address with or without the Thumb bit; each is a
// breakpoint of its own, and taking one out leaves the other in place.
TEST_F(DebuggerTest, BreakpointsAreKeptAsGivenWithOrWithoutTheThumbBit) {
    const std::uint32_t handler = label(board, "irq8_handler");
    struct Case {
        std::vector<std::uint32_t> added;
        std::vector<std::uint32_t> removed;
        StopReason reason;
    };
    const Case cases[] = {
        {{handler, handler | 1}, {handler | 1}, StopReason::Breakpoint},
        {{handler | 1, handler}, {handler}, StopReason::Breakpoint},
        {{handler | 1}, {}, StopReason::Breakpoint},
        {{handler, handler | 1}, {handler, handler | 1}, StopReason::TimeReached},
        {{handler}, {handler | 1}, StopReason::Breakpoint},  // not the one given: no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.added) + " less " +
                     ::testing::PrintToString(c.removed));
        board.reset();
        for (const std::uint32_t address : c.added) board.addBreakpoint(address);
        for (const std::uint32_t address : c.removed) board.removeBreakpoint(address);
        EXPECT_EQ(board.runFor(10'000), c.reason);
        if (c.reason == StopReason::Breakpoint) {
            EXPECT_EQ(board.pc(), handler);
        }
        for (const std::uint32_t address : c.added) board.removeBreakpoint(address);
    }
}

TEST_F(DebuggerTest, WriteWatchpointReportsTheStoreAndItsPc) {
    const Symbol& count = board.image().symbol("count");
    const int watch = board.addWatchpoint(count.address, 4, WatchKind::Write);
    ASSERT_EQ(board.runFor(100'000), StopReason::Watchpoint);
    ASSERT_TRUE(board.lastWatchHit());
    EXPECT_TRUE(board.lastWatchHit()->write);
    EXPECT_EQ(board.lastWatchHit()->address, count.address);
    EXPECT_EQ(board.lastWatchHit()->size, 4u);
    // The start-up's zero fill stores first.
    EXPECT_EQ(board.lastWatchHit()->value, 0u);
    ASSERT_EQ(board.runFor(100'000), StopReason::Watchpoint);
    EXPECT_EQ(board.lastWatchHit()->value, 1u);
    const std::uint32_t handler = label(board, "irq8_handler");
    EXPECT_GT(board.lastWatchHit()->pc, handler);
    EXPECT_LT(board.lastWatchHit()->pc, handler + 16);
    board.removeWatchpoint(watch);
    EXPECT_EQ(board.runFor(10'000), StopReason::TimeReached);
    EXPECT_THROW(board.removeWatchpoint(watch), BoardError);
}

TEST_F(DebuggerTest, RegistersAndMemoryReadAndWrite) {
    EXPECT_EQ(board.readRegister(CoreRegister::SP), 0x20010000u);
    EXPECT_EQ(board.readRegister(CoreRegister::MSP), 0x20010000u);
    board.writeRegister(CoreRegister::R7, 0xCAFEF00D);
    EXPECT_EQ(board.readRegister(CoreRegister::R7), 0xCAFEF00Du);
    board.writeRegister(CoreRegister::S0, 0x3F800000);
    EXPECT_EQ(board.readRegister(CoreRegister::S0), 0x3F800000u);
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    board.writeMemory(0x20000100, bytes);
    EXPECT_EQ(board.readMemory(0x20000100, 4), std::vector<std::uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(board.readMemory(0, 4)[3], 0x20);  // the initial stack pointer's top byte
    EXPECT_THROW(board.readMemory(0x30000000, 4), BoardError);
    EXPECT_THROW(board.read<std::uint32_t>("no_such_variable"), BoardError);
    EXPECT_THROW(board.read<std::uint32_t>("count", 1), BoardError);
}

// A debugger patching code that has already run (a new image loaded, a store taken out): the
// next run executes the new instructions, not the engine's translation of the old ones.
TEST_F(DebuggerTest, CodeWrittenOverCodeThatHasRunTakesEffect) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    ASSERT_EQ(board.runFor(10'500), StopReason::TimeReached);
    const std::uint32_t before = board.read<std::uint32_t>("count");
    ASSERT_GT(before, 5u);
    // irq8_handler's third instruction, `adds r2, #1`, becomes `adds r2, #3`.
    const std::uint32_t increment = label(board, "irq8_handler") + 4;
    ASSERT_EQ(board.readMemory(increment, 2), (std::vector<std::uint8_t>{0x01, 0x32}));
    const std::uint8_t addThree[] = {0x03, 0x32};
    board.writeMemory(increment, addThree);
    ASSERT_EQ(board.runFor(10'000), StopReason::TimeReached);
    EXPECT_FALSE(board.error());
    EXPECT_EQ(board.read<std::uint32_t>("count"), before + 3 * 10);
}

// A load reaches the board a few bytes at a time; each write teaches the board what it changed,
// also past the code it knew, so a branch-to-self written byte by byte is the idle loop.
TEST_F(DebuggerTest, CodeWrittenByteByBytePastTheImageIsKnown) {
    constexpr std::uint32_t kCode = 0x1000;  // well past the program in flash
    const std::uint8_t routine[] = {
        0x01, 0x20,  // movs r0, #1
        0x00, 0xbf,  // nop
        0xfe, 0xe7,  // b .
    };
    for (std::uint32_t at = 0; at < sizeof routine; ++at) {
        board.writeMemory(kCode + at, std::span(routine).subspan(at, 1));
    }
    board.writeRegister(CoreRegister::PC, kCode);
    ASSERT_EQ(board.runUntilIdle(1000), StopReason::Idle);
    EXPECT_FALSE(board.error());
    EXPECT_EQ(board.pc(), kCode + 4);
    EXPECT_EQ(board.readRegister(CoreRegister::R0), 1u);
}

TEST_F(DebuggerTest, SpecialRegistersGoThroughTheRegisterInterface) {
    struct Case {
        CoreRegister reg;
        std::uint32_t value;
        std::uint32_t readBack;
    };
    const Case cases[] = {
        {CoreRegister::PRIMASK, 1, 1},
        {CoreRegister::FAULTMASK, 1, 1},
        {CoreRegister::BASEPRI, 0x20, 0x20},
        {CoreRegister::CONTROL, 4, 4},           // FPCA
        {CoreRegister::CONTROL, 0xFFFFFFFC, 4},  // only nPRIV, SPSEL, FPCA exist
        {CoreRegister::CONTROL, 0, 0},
        {CoreRegister::XPSR, 0x81000010, 0x81000010},  // N, Thumb, IPSR 16
        {CoreRegister::PC, 0x00000101, 0x00000100},    // the Thumb bit is the state
    };
    for (const Case& c : cases) {
        board.writeRegister(c.reg, c.value);
        EXPECT_EQ(board.readRegister(c.reg), c.readBack) << static_cast<int>(c.reg);
    }
    // A PC where no instruction can be fetched is refused, and the PC stays.
    for (const std::uint32_t pc : {0xE000E000u, 0xFFFFFFF0u, 0x40000000u, 0x00040000u}) {
        EXPECT_THROW(board.writeRegister(CoreRegister::PC, pc), BoardError) << hex(pc);
        EXPECT_EQ(board.readRegister(CoreRegister::PC), 0x100u);
    }
}

TEST_F(DebuggerTest, PrimaskWrittenByADebuggerHoldsInterruptsOff) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    board.writeRegister(CoreRegister::PRIMASK, 1);
    ASSERT_EQ(board.runFor(5'000), StopReason::TimeReached);
    EXPECT_EQ(board.read<std::uint32_t>("count"), 0u);
    EXPECT_EQ(board.nvic().pending(), 1u << 8);
    board.writeRegister(CoreRegister::PRIMASK, 0);
    ASSERT_EQ(board.runFor(10), StopReason::TimeReached);
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    EXPECT_EQ(board.read<std::uint32_t>("count"), 1u);
}

TEST_F(DebuggerTest, PeripheralReadsOfTheDebuggerHaveNoSideEffects) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    // Timer 0's CCR0 register reads back what main wrote, and its vector register reads 0
    // without consuming anything; a byte read of a 16-bit register reads the register.
    const auto ccr0 = board.readMemory(0x40000012, 2);
    EXPECT_EQ(ccr0[0] | (ccr0[1] << 8), 999);
    EXPECT_EQ(board.readMemory(0x4000002E, 2), (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(board.readMemory(0x40000013, 1), std::vector<std::uint8_t>{999 >> 8});
    EXPECT_TRUE(board.accessLog().records().size() > 0);
    const auto logged = board.accessLog().records().size();
    board.readMemory(0x40000012, 2);
    EXPECT_EQ(board.accessLog().records().size(), logged);
    EXPECT_FALSE(board.error());
}

// A debugger's block access over a peripheral block is split into one access per register at
// its own width, as a probe splits it: what a program's accesses of each register would see.
TEST_F(DebuggerTest, BlockAccessesOfPeripheralsGoRegisterByRegister) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    struct Case {
        std::uint32_t address;
        std::size_t size;
        unsigned width;  // of each register in the range
    };
    const Case cases[] = {
        {0x40000000, 0x20, 2},  // timer 0, control to CCR6
        {0x40004C00, 0x08, 1},  // ports 1 and 2: input, output, direction, pull enable
        {0xE000E100, 0x08, 4},  // the NVIC's set-enable registers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.address));
        std::vector<std::uint8_t> oneByOne;
        for (std::uint32_t at = c.address; at < c.address + c.size; at += c.width) {
            std::vector<std::uint8_t> one;
            try {
                one = board.readMemory(at, c.width);
            } catch (const BoardError&) {
                one.assign(c.width, 0);  // a hole in the block: none in these
                ADD_FAILURE() << hex(at);
            }
            oneByOne.insert(oneByOne.end(), one.begin(), one.end());
        }
        EXPECT_EQ(board.readMemory(c.address, c.size), oneByOne);
    }
    // Two port registers written at once: P1 and P2 output.
    const std::uint8_t outputs[] = {0x81, 0x42};
    board.writeMemory(0x40004C02, outputs);
    EXPECT_EQ(board.readMemory(0x40004C02, 1), std::vector<std::uint8_t>{0x81});
    EXPECT_EQ(board.readMemory(0x40004C03, 1), std::vector<std::uint8_t>{0x42});
    EXPECT_FALSE(board.error());
}

TEST_F(DebuggerTest, RefusedDebuggerAccessesSayWhatAndWhy) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    struct Case {
        std::uint32_t address;
        std::vector<std::uint8_t> written;  // empty: a read
        std::size_t readSize;
        const char* message;
    };
    const Case cases[] = {
        {0x40000022,
         {},
         2,
         "cannot read 2 bytes at 0x40000022: no timer 0 register at this address"},
        {0x4000001E,
         {},
         4,
         "cannot read 4 bytes at 0x4000001e, stopped at 0x40000020: the input divider expansion "
         "register is not modelled by the board"},
        {0x40000021,
         {},
         1,
         "cannot read 1 byte at 0x40000021: the input divider expansion register is not modelled "
         "by the board"},
        {0x0003FFFE,
         {},
         4,
         "cannot read 4 bytes at 0x0003fffe, stopped at 0x00040000: nothing is mapped at this "
         "address"},
        {0x30000000, {}, 4, "cannot read 4 bytes at 0x30000000: nothing is mapped at this address"},
        // Reaching the top of the address space must not wrap round into flash.
        {0xFFFFFFF0,
         {},
         16,
         "cannot read 16 bytes at 0xfffffff0: nothing is mapped at this address"},
        {0xFFFFFFFC,
         {1, 2, 3, 4},
         0,
         "cannot write 4 bytes at 0xfffffffc: nothing is mapped at this address"},
        {0xFFFFFFFF,
         {1},
         0,
         "cannot write 1 byte at 0xffffffff: nothing is mapped at this address"},
        {0x40000400,
         {},
         4,
         "cannot read 4 bytes at 0x40000400: no peripheral is modelled at this address"},
        {0x40004C00,
         {0},
         0,
         "cannot write 1 byte at 0x40004c00: the ports P1 input register is read-only"},
        {0x40000012,
         {1, 2, 3},
         0,
         "cannot write 3 bytes at 0x40000012, stopped at 0x40000014: a write must cover all of "
         "the 16-bit timer 0 CCR1 register"},
        {0x40000013,
         {1},
         0,
         "cannot write 1 byte at 0x40000013: a write must cover all of the 16-bit timer 0 CCR0 "
         "register"},
        {0x0003FFFF,
         {1, 2},
         0,
         "cannot write 2 bytes at 0x0003ffff, stopped at 0x00040000: nothing is mapped at this "
         "address"},
    };
    for (const Case& c : cases) {
        try {
            if (c.written.empty()) {
                board.readMemory(c.address, c.readSize);
            } else {
                board.writeMemory(c.address, c.written);
            }
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const BoardError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_FALSE(board.error()) << "a debugger's mistake is not the program's";
    EXPECT_EQ(board.runFor(1'000), StopReason::TimeReached);
}

TEST_F(DebuggerTest, HaltRequestedFromAnotherThreadStopsTheRun) {
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    std::thread halter([this] { board.requestHalt(); });
    halter.join();
    EXPECT_EQ(board.runFor(1'000'000'000), StopReason::Halted);
    EXPECT_LT(board.cycles(), 1'000'000'000u);
}

}  // namespace
}  // namespace board::testing
