// The faults the core raises at an instruction, found where the engine, the bus and the run loop
// meet them: each case of fault_kinds.s gives the fault the device takes (its status bit, the
// faulting instruction and, for a bus fault, the data address), or none. With the configurable
// fault handlers disabled, as after reset, each escalates to hard fault; the board runs on with
// the program in its handler. An access where the device has something the board does not model
// is the board's gap, a guest error and no fault.
#include "board/run/FaultDetection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestSupport.h"
#include "board/core/FaultStatus.h"
#include "board/models/DeviceMap.h"

namespace board::testing {
namespace {

enum class Expect : std::uint8_t {
    Fault,     // the case faults
    Nothing,   // the case runs to its label without a fault or an error
    BoardGap,  // the board's gap: a guest error, and no fault
};

constexpr std::uint32_t kForced = 1u << 30;    // HFSR: a configurable fault escalated
constexpr std::uint32_t kDebugEvt = 1u << 31;  // HFSR: a debug event escalated
constexpr std::uint32_t kDfsrBkpt = 1u << 1;   // DFSR: a breakpoint's debug event

struct KindCase {
    std::uint32_t selector;
    const char* label;  // fault_<label>: the faulting instruction, or where a clean case ends
    Expect expect;
    FaultKind kind = FaultKind::UndefinedInstruction;
    // Where the fault's PC is, when not at the label: a fetch faults at its target.
    std::optional<std::uint32_t> pc = std::nullopt;
    std::optional<std::uint32_t> address = std::nullopt;  // BFAR
    const char* cause = "";
    const char* pcLabel = nullptr;  // the fault's PC at this label instead
    std::uint32_t cfsr = 0;         // the status bits the fault sets
    std::uint32_t hfsr = kForced;   // how it escalated
    std::uint32_t dfsr = 0;         // the debug event's bit
};

constexpr std::uint32_t kCfsr = 0xE000ED28, kHfsr = 0xE000ED2C, kBfar = 0xE000ED38;
constexpr std::uint32_t kDfsr = 0xE000ED30;
constexpr std::uint32_t kFrameReturnAddress = 24;

class FaultKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(FaultKindTest, DetectsWhatTheDeviceWouldFault) {
    const KindCase& c = GetParam();
    Board board(program("fault_kinds"));
    select(board, c.selector);
    const std::uint32_t at = label(board, std::string("fault_") + c.label);
    switch (c.expect) {
        case Expect::Nothing:
            board.addBreakpoint(at);
            ASSERT_EQ(board.runFor(10'000), StopReason::Breakpoint)
                << (board.error() ? board.error()->message : "");
            EXPECT_FALSE(board.fault());
            return;
        case Expect::BoardGap:
            EXPECT_EQ(board.runFor(10'000), StopReason::Error);
            ASSERT_TRUE(board.error());
            EXPECT_EQ(board.error()->pc, at);
            EXPECT_FALSE(board.fault()) << board.fault()->fault.cause;
            return;
        case Expect::Fault:
            break;
    }
    // The board runs on: the program spins in its hard fault handler.
    EXPECT_EQ(board.runFor(10'000), StopReason::TimeReached);
    EXPECT_FALSE(board.error()) << board.error()->message;
    const std::optional<FaultReport> report = board.fault();
    ASSERT_TRUE(report) << "no fault";
    EXPECT_EQ(report->fault.kind, c.kind) << faultName(report->fault.kind);
    const std::uint32_t pc = c.pcLabel != nullptr ? label(board, c.pcLabel) : c.pc.value_or(at);
    EXPECT_EQ(report->fault.pc, pc);
    EXPECT_EQ(report->fault.address, c.address);
    EXPECT_NE(report->fault.cause.find(c.cause), std::string::npos) << report->fault.cause;
    EXPECT_NE(report->fault.cause.find(hex(report->fault.pc)), std::string::npos)
        << report->fault.cause;
    // The variable written before the fault is there to read.
    EXPECT_EQ(board.read<std::uint32_t>("before"), 0x600DF00Du);

    // Entered through the vector table: hard fault, escalated from the disabled usage, bus or
    // memory management fault, or from the debug monitor that no breakpoint event reaches.
    ASSERT_TRUE(report->taken);
    EXPECT_EQ(report->taken->exception, 3u);
    EXPECT_TRUE(report->taken->escalated);
    EXPECT_EQ(report->handler, "hard_fault_handler");
    EXPECT_TRUE(report->inHandler);
    EXPECT_EQ(board.pc(), label(board, "hard_fault_handler"));
    EXPECT_EQ(word(board, kCfsr), c.cfsr);
    EXPECT_EQ(word(board, kHfsr), c.hfsr);
    EXPECT_EQ(word(board, kDfsr), c.dfsr);
    if (c.address) {
        EXPECT_EQ(word(board, kBfar), *c.address);
    }
    // The frame's return address is the faulting instruction.
    const std::uint32_t sp = board.readRegister(CoreRegister::SP);
    EXPECT_EQ(word(board, sp + kFrameReturnAddress), pc);
}

using K = FaultKind;
// CFSR bits: IACCVIOL 0; IBUSERR 8, PRECISERR 9 with BFARVALID 15; UNDEFINSTR 16, INVSTATE 17,
// NOCP 19, UNALIGNED 24, DIVBYZERO 25.
constexpr std::uint32_t kIaccviol = 1u << 0, kIbuserr = 1u << 8;
constexpr std::uint32_t kPreciserr = 1u << 9 | 1u << 15;
constexpr std::uint32_t kUndefinstr = 1u << 16, kInvstate = 1u << 17, kNocp = 1u << 19;
constexpr std::uint32_t kUnaligned = 1u << 24, kDivbyzero = 1u << 25;
constexpr const char* kAtLabel = nullptr;
// clang-format off
const KindCase kKinds[] = {
    {0, "udf", Expect::Fault, K::UndefinedInstruction, {}, {}, "undefined instruction", kAtLabel, kUndefinstr},
    {1, "udf_wide", Expect::Fault, K::UndefinedInstruction, {}, {}, "undefined instruction", kAtLabel, kUndefinstr},
    {2, "coprocessor", Expect::Fault, K::NoCoprocessor, {}, {}, "coprocessor the core does not", kAtLabel, kNocp},
    // The branch's target, even: the core faults there, before it runs anything.
    {3, "thumb_clear", Expect::Fault, K::InvalidState, {}, {}, "Thumb bit clear", "thumb_clear_target", kInvstate},
    {4, "ldm_unaligned", Expect::Fault, K::UnalignedAccess, {}, {}, "unaligned multi-word", kAtLabel, kUnaligned},
    {5, "stm_unaligned", Expect::Fault, K::UnalignedAccess, {}, {}, "unaligned multi-word", kAtLabel, kUnaligned},
    {6, "ldrd_unaligned", Expect::Fault, K::UnalignedAccess, {}, {}, "(ldrd) to 0x2000", kAtLabel, kUnaligned},
    {7, "strd_unaligned", Expect::Fault, K::UnalignedAccess, {}, {}, "(strd) to 0x2000", kAtLabel, kUnaligned},
    {8, "ldm_aligned", Expect::Nothing},
    {9, "divide_by_zero", Expect::Fault, K::DivideByZero, {}, {}, "divide by zero", kAtLabel, kDivbyzero},
    {10, "signed_divide_by_zero", Expect::Fault, K::DivideByZero, {}, {}, "divide by zero", kAtLabel, kDivbyzero},
    {11, "divide_untrapped", Expect::Nothing},
    {12, "ldr_unaligned_trapped", Expect::Fault, K::UnalignedAccess, {}, {}, "32-bit access", kAtLabel, kUnaligned},
    {13, "strh_unaligned_trapped", Expect::Fault, K::UnalignedAccess, {}, {}, "16-bit access", kAtLabel, kUnaligned},
    {14, "ldr_unaligned_untrapped", Expect::Nothing},
    // A fetch faults at the address it fetches from.
    {15, "fetch_peripherals", Expect::Fault, K::InstructionAccessViolation, 0x40000000, {}, "forbids execution", kAtLabel, kIaccviol},
    {16, "fetch_system", Expect::Fault, K::InstructionAccessViolation, 0xE000E000, {}, "forbids execution", kAtLabel, kIaccviol},
    {17, "fetch_device", Expect::Fault, K::InstructionAccessViolation, 0xA0000000, {}, "forbids execution", kAtLabel, kIaccviol},
    {18, "fetch_nothing", Expect::Fault, K::InstructionBusError, 0x30000000, {}, "nothing is on the device's bus", kAtLabel, kIbuserr},
    {19, "read_nothing", Expect::Fault, K::PreciseDataBusError, {}, 0x30000000, "32-bit read of 0x30000000", kAtLabel, kPreciserr},
    {20, "write_nothing", Expect::Fault, K::PreciseDataBusError, {}, 0x60000010, "16-bit write to 0x60000010", kAtLabel, kPreciserr},
    {21, "read_nothing_peripherals", Expect::Fault, K::PreciseDataBusError, {}, 0x40200000, "8-bit read of 0x40200000", kAtLabel, kPreciserr},
    {22, "board_gap_peripheral", Expect::BoardGap},
    {23, "board_gap_code", Expect::BoardGap},
    {24, "fetch_board_gap", Expect::BoardGap},
    {25, "no_coprocessor", Expect::Fault, K::NoCoprocessor, {}, {}, "CPACR denies", kAtLabel, kNocp},
    {26, "ldrex_unaligned", Expect::Fault, K::UnalignedAccess, {}, {}, "exclusive access (ldrex)", kAtLabel, kUnaligned},
    {27, "strexh_unaligned", Expect::Fault, K::UnalignedAccess, {}, {}, "exclusive access (strexh)", kAtLabel, kUnaligned},
    // With C_DEBUGEN clear: no status bit in CFSR, HFSR.DEBUGEVT instead of FORCED.
    {28, "bkpt", Expect::Fault, K::DebugEvent, {}, {}, "breakpoint instruction (BKPT)", kAtLabel, 0, kDebugEvt, kDfsrBkpt},
    {29, "fpb_breakpoint", Expect::Fault, K::DebugEvent, {}, {}, "FPB breakpoint", kAtLabel, 0, kDebugEvt, kDfsrBkpt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Kinds, FaultKindTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& param) {
                             return std::string(param.param.label);
                         });

TEST(FaultKindTest, WithoutTheTrapsTheProgramSeesTheArchitecturesResults) {
    Board board(program("fault_kinds"));
    select(board, 11);  // 7 / 0
    board.addBreakpoint(label(board, "fault_divide_untrapped"));
    ASSERT_EQ(board.runFor(10'000), StopReason::Breakpoint);
    EXPECT_EQ(board.read<std::uint32_t>("words"), 0u);
    board.reset();
    select(board, 14);  // a word from 0x..1 of 11 22 33 44 55 ...
    board.addBreakpoint(label(board, "fault_ldr_unaligned_untrapped"));
    ASSERT_EQ(board.runFor(10'000), StopReason::Breakpoint);
    EXPECT_EQ(board.read<std::uint32_t>("words", 2), 0x55443322u);
}

TEST(FaultKindTest, FloatingPointInstructionInRamFaultsToo) {
    // A debugger places "vmov s0, r2" (0xee00 0x2a10) in RAM and points the PC at it.
    Board board(program("fault_kinds"));
    const std::uint32_t code = label(board, "words");
    const std::uint8_t vmov[] = {0x00, 0xee, 0x10, 0x2a};
    board.writeMemory(code, vmov);
    board.writeRegister(CoreRegister::PC, code);
    board.runFor(100);
    ASSERT_TRUE(board.fault());
    EXPECT_EQ(board.fault()->fault.kind, FaultKind::NoCoprocessor);
    EXPECT_EQ(board.fault()->fault.pc, code);
}

TEST(FaultKindTest, ResetForgetsTheFault) {
    Board board(program("fault_kinds"));
    select(board, 0);
    board.runFor(10'000);
    ASSERT_TRUE(board.fault());
    board.reset();
    EXPECT_FALSE(board.fault());
}

// --- the device's memory map ---

struct AreaCase {
    std::uint32_t address;
    bool present;
    bool executeNever;
};

TEST(DeviceMapTest, EachRegionsEdgesOnBothSides) {
    const AreaCase cases[] = {
        {0x00000000, true, false},  {0x0003FFFF, true, false},  {0x00040000, true, false},
        {0x1FFFFFFF, true, false},  {0x20000000, true, false},  {0x2000FFFF, true, false},
        {0x20010000, false, false}, {0x21FFFFFF, false, false}, {0x22000000, true, false},
        {0x221FFFFF, true, false},  {0x22200000, false, false}, {0x3FFFFFFF, false, false},
        {0x40000000, true, true},   {0x400FFFFF, true, true},   {0x40100000, false, true},
        {0x41FFFFFF, false, true},  {0x42000000, true, true},   {0x43FFFFFF, true, true},
        {0x44000000, false, true},  {0x5FFFFFFF, false, true},  {0x60000000, false, false},
        {0x9FFFFFFF, false, false}, {0xA0000000, false, true},  {0xDFFFFFFF, false, true},
        {0xE0000000, true, true},   {0xE00FFFFF, true, true},   {0xE0100000, true, true},
        {0xFFFFFFFF, true, true},
    };
    for (const AreaCase& c : cases) {
        EXPECT_EQ(DeviceMap::present(c.address), c.present) << hex(c.address);
        EXPECT_EQ(DeviceMap::executeNever(c.address), c.executeNever) << hex(c.address);
    }
}

TEST(DeviceMapTest, EverythingTheBoardModelsIsOnTheDevice) {
    // The board never answers where the device has nothing: its memories and models, first and
    // last byte.
    const Range modelled[] = {
        Board::kFlash,
        Board::kRam,
        chip::kTimer0.range(),
        chip::kTimer2.range(),
        chip::kWatchdog.range(),
        chip::kClockSystem.range(),
        chip::kPorts.range(),
        {Nvic::kBase, Nvic::kBase + Nvic::kSize},
        {SystemControl::kBase, SystemControl::kBase + SystemControl::kSize},
        {SysTick::kBase, SysTick::kBase + SysTick::kSize},
        {Dwt::kBase, Dwt::kBase + Dwt::kSize},
        {Fpb::kBase, Fpb::kBase + Fpb::kSize},
        {RomTable::kBase, RomTable::kBase + RomTable::kSize},
        BitBand::aliasOf(BitBand::Target::Sram, Board::kRam),
        BitBand::aliasOf(BitBand::Target::Peripherals, BitBand::kPeripheralRegion),
    };
    for (const Range& range : modelled) {
        EXPECT_TRUE(DeviceMap::present(range.begin)) << hex(range.begin);
        EXPECT_TRUE(DeviceMap::present(range.end - 1)) << hex(range.end - 1);
    }
}

// --- the address of an access, before it runs ---

TEST(AccessAddressTest, AddressingModes) {
    const auto reg = [](unsigned number) { return 0x20000000u + 0x100u * number; };
    struct Case {
        MemoryOperand memory;
        std::uint32_t pc;
        std::uint32_t expected;
    };
    const auto offset = [](unsigned base, std::int32_t by, bool post = false) {
        MemoryOperand memory;
        memory.base = base;
        memory.offset = by;
        memory.postIndexed = post;
        return memory;
    };
    const auto indexed = [](unsigned base, unsigned index, unsigned shift, bool subtract) {
        MemoryOperand memory;
        memory.base = base;
        memory.index = index;
        memory.shift = shift;
        memory.subtractIndex = subtract;
        return memory;
    };
    const Case cases[] = {
        {offset(1, 8), 0, 0x20000108},
        {offset(1, -4), 0, 0x200000FC},
        {offset(1, 8, true), 0, 0x20000100},
        {indexed(1, 2, 2, false), 0, 0x20000100 + (0x20000200u << 2)},
        {indexed(1, 2, 0, true), 0, 0x20000100 - 0x20000200u},
        // A literal load reads from the instruction's address + 4, aligned down to a word.
        {offset(15, 4), 0x102, 0x108},
        {offset(15, 4), 0x100, 0x108},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accessAddress(c.memory, c.pc, reg), c.expected) << hex(c.expected);
    }
}

TEST(AccessAddressTest, DecoderGivesTheOperandsTheChecksUse) {
    ThumbDecoder decoder;
    struct Case {
        std::vector<std::uint8_t> bytes;
        unsigned base;
        std::int32_t offset;
        bool postIndexed;
        unsigned elementBytes;
        bool multiWord;
    };
    const Case cases[] = {
        {{0x0a, 0x68}, 1, 0, false, 4, false},               // ldr r2, [r1]
        {{0x51, 0xf8, 0x04, 0x2b}, 1, 0, true, 4, false},    // ldr r2, [r1], #4
        {{0x51, 0xf8, 0x04, 0x2c}, 1, -4, false, 4, false},  // ldr r2, [r1, #-4]
        {{0x31, 0xf8, 0x02, 0x2f}, 1, 2, false, 2, false},   // ldrh r2, [r1, #2]!
        {{0xd1, 0xe9, 0x02, 0x23}, 1, 8, false, 4, true},    // ldrd r2, r3, [r1, #8]
        {{0x91, 0xe8, 0x0c, 0x00}, 1, 0, false, 4, true},    // ldm r1, {r2, r3}
        {{0x0c, 0xb4}, 13, 0, false, 4, true},               // push {r2, r3}
        {{0x0a, 0x78}, 1, 0, false, 1, false},               // ldrb r2, [r1]
    };
    for (const Case& c : cases) {
        const std::optional<Instruction> decoded = decoder.decode(c.bytes, 0x100);
        ASSERT_TRUE(decoded);
        ASSERT_TRUE(decoded->memory) << decoded->mnemonic << " " << decoded->operands;
        const std::string text = decoded->mnemonic + " " + decoded->operands;
        EXPECT_EQ(decoded->memory->base, c.base) << text;
        EXPECT_EQ(decoded->memory->offset, c.offset) << text;
        EXPECT_EQ(decoded->memory->postIndexed, c.postIndexed) << text;
        EXPECT_EQ(decoded->memory->elementBytes, c.elementBytes) << text;
        EXPECT_EQ(decoded->multiWord(), c.multiWord) << text;
    }
}

}  // namespace
}  // namespace board::testing
