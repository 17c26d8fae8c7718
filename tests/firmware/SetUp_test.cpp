// main's set-up, from its first statement to the idle loop, as the board's access log, pins,
// interrupt controller and write watchpoints show it.
#include <algorithm>
#include <map>

#include "OnBoard.h"

namespace onboard {
namespace {

enum class Op { Write, Set, Clear };  // set and clear are read-modify-writes of the named bits

struct Row {
    std::uint32_t address;
    unsigned width;
    Op op;
    std::uint32_t value;  // written value, or the bits set or cleared
};

struct Routine {
    const char* name;
    std::vector<Row> rows;
};

// clang-format off
const Routine kIniclock{"Iniclock", {
    {0x40010400, 32, Op::Write, 0x695A},
    {0x40010404, 32, Op::Write, 0x00000000},
    {0x40010404, 32, Op::Write, 0x00040000},
    {0x40010408, 32, Op::Set,   0x00000033},
    {0x40010400, 32, Op::Write, 0x00000000},
}};
const Routine kIniTimer{"IniTimer", {
    {0x40000000, 16, Op::Set,   0x0216},
    {0x40000002, 16, Op::Write, 0x0010},
    {0x40000002, 16, Op::Clear, 0x0002},
    {0x40000004, 16, Op::Write, 0x00F0},
    {0x40000006, 16, Op::Write, 0x4910},
    {0x40000012, 16, Op::Write, 47999},
    {0x40000014, 16, Op::Write, 0},
    {0x40000802, 16, Op::Write, 0x0010},
    {0x40000800, 16, Op::Set,   0x0216},
    {0x40000804, 16, Op::Write, 0x4910},
    {0x40000812, 16, Op::Write, 23999},
}};
const Routine kInipins{"Inipins", {
    {0x40004C02, 8, Op::Clear, 0xC1},
    {0x40004C02, 8, Op::Set,   0x10},
    {0x40004C03, 8, Op::Write, 0x00},
    {0x40004C04, 8, Op::Write, 0x00},
    {0x40004C04, 8, Op::Set,   0xC1},
    {0x40004C1D, 8, Op::Write, 0x00},
    {0x40004C05, 8, Op::Set,   0x10},
    {0x40004C05, 8, Op::Clear, 0x20},
    {0x40004C19, 8, Op::Clear, 0x20},
    {0x40004C1B, 8, Op::Set,   0x20},
    {0x40004C3D, 8, Op::Write, 0x00},
    {0x40004C25, 8, Op::Clear, 0x10},
    {0x40004C39, 8, Op::Clear, 0x10},
    {0x40004C3B, 8, Op::Set,   0x10},
    {0x40004C06, 8, Op::Set,   0x10},
    {0x40004C1A, 8, Op::Set,   0x10},
    {0x40004C0B, 8, Op::Set,   0x30},
    {0x40004C42, 8, Op::Write, 0x00},
    {0x40004C5C, 8, Op::Write, 0x00},
    {0x40004C44, 8, Op::Clear, 0x40},
    {0x40004C58, 8, Op::Clear, 0x40},
    {0x40004C5A, 8, Op::Set,   0x40},
    {0x40004C4A, 8, Op::Set,   0x40},
    {0x40004C6B, 8, Op::Set,   0x02},
}};
// main's own accesses: the watchdog before everything, the run indicator after the routines,
// the interrupt enables last.
const Routine kMain{"main", {
    {0x4000480C, 16, Op::Write, 0x5A80},
    {0x40004C05,  8, Op::Set,   0x01},
    {0x40004C03,  8, Op::Set,   0x01},
    {0xE000E100, 32, Op::Write, 0x00000100},
    {0xE000E104, 32, Op::Write, 0x00000040},
    {0xE000E100, 32, Op::Write, 0x00001000},
}};
// clang-format on

// One row of a table with the routine it belongs to.
struct Owned {
    const char* routine;
    Row row;
};

// The whole set-up in order: main's watchdog write, the three routines in turn, then the rest of
// main.
std::vector<Owned> setUpSequence() {
    std::vector<Owned> sequence;
    auto add = [&](const Routine& routine, std::size_t first, std::size_t last) {
        for (std::size_t row = first; row < last; ++row) {
            sequence.push_back({routine.name, routine.rows[row]});
        }
    };
    add(kMain, 0, 1);
    add(kIniclock, 0, kIniclock.rows.size());
    add(kIniTimer, 0, kIniTimer.rows.size());
    add(kInipins, 0, kInipins.rows.size());
    add(kMain, 1, kMain.rows.size());
    return sequence;
}

class SetUp : public ImageOnBoard {};

// Each row is one write, or for set and clear one read and then a write of what was read with
// exactly the named bits changed; a read of a register the set-up has written before gives back
// what was written. Every access comes from the routine whose table holds the row.
TEST_F(SetUp, AccessesFollowTheTablesInOrderWidthAndValue) {
    ASSERT_TRUE(runToIdle());
    std::vector<AccessRecord> records;
    const Code runtime = code("runtimeStart");
    const Code preInit = code("startupPreInit");
    for (const AccessRecord& record : board.accessLog().records()) {
        if (!runtime.contains(record.pc) && !preInit.contains(record.pc)) records.push_back(record);
    }
    const std::vector<Owned> sequence = setUpSequence();
    const auto readModifyWrites = std::count_if(
        sequence.begin(), sequence.end(), [](const Owned& o) { return o.row.op != Op::Write; });
    ASSERT_EQ(records.size(), sequence.size() + static_cast<std::size_t>(readModifyWrites));
    EXPECT_EQ(kIniclock.rows.size(), 5u);
    EXPECT_EQ(kIniTimer.rows.size(), 11u);
    EXPECT_EQ(kInipins.rows.size(), 24u);

    std::map<std::uint32_t, std::uint32_t> written;
    std::size_t at = 0;
    for (std::size_t index = 0; index < sequence.size(); ++index) {
        const auto& [routine, expected] = sequence[index];
        SCOPED_TRACE(::testing::Message() << "set-up row " << index + 1 << ", " << routine);
        const Code owner = code(routine);
        std::uint32_t value = expected.value;
        if (expected.op != Op::Write) {
            const AccessRecord& read = records[at++];
            EXPECT_FALSE(read.write);
            EXPECT_EQ(read.address, expected.address) << std::hex << read.address;
            EXPECT_EQ(read.width, expected.width);
            EXPECT_TRUE(owner.contains(read.pc)) << std::hex << read.pc;
            if (auto before = written.find(expected.address); before != written.end()) {
                EXPECT_EQ(read.value, before->second) << "read back";
            }
            value = expected.op == Op::Set ? (read.value | expected.value)
                                           : (read.value & ~expected.value);
        }
        const AccessRecord& write = records[at++];
        EXPECT_TRUE(write.write);
        EXPECT_EQ(write.address, expected.address) << std::hex << write.address;
        EXPECT_EQ(write.width, expected.width);
        EXPECT_EQ(write.value, value) << std::hex << write.value;
        EXPECT_TRUE(owner.contains(write.pc)) << std::hex << write.pc;
        written[expected.address] = write.value;
    }
}

// The start-up's hook holds the watchdog first (before the variables' fill); main's first
// access holds it again, as its first statement says.
TEST_F(SetUp, WatchdogIsHeldByTheStartUpHookThenByMainsFirstAccess) {
    ASSERT_TRUE(runTo("startupPreInit"));
    EXPECT_FALSE(board.watchdog().held());
    ASSERT_TRUE(runTo("main"));
    EXPECT_TRUE(board.watchdog().held());
    const std::size_t before = board.accessLog().records().size();
    ASSERT_TRUE(runToIdle());
    const AccessRecord& first = board.accessLog().records()[before];
    EXPECT_TRUE(first.write);
    EXPECT_EQ(first.address, address::watchdogControl);
    EXPECT_EQ(first.width, 16u);
    EXPECT_EQ(first.value, 0x5A80u);
    EXPECT_TRUE(code("main").contains(first.pc));
    EXPECT_TRUE(board.watchdog().held());
}

TEST_F(SetUp, RunIndicatorIsAnOutputDrivenHighAndStaysHigh) {
    ASSERT_TRUE(runToIdle());
    EXPECT_TRUE(board.ports().isOutput(2, 0));
    EXPECT_TRUE(board.pinLevel(2, 0));
    board.addPulseSource(board::PulseProfile::fixed(10'000.0));
    ASSERT_TRUE(runSteps(50));
    EXPECT_TRUE(board.pinLevel(2, 0));
}

TEST_F(SetUp, ClockRunsTheCoreAndTimersAt24MHz) {
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(board.clockHz(), clockHz);
    EXPECT_EQ(board.timer0().compare(0) + 1u, periodTicks);
    EXPECT_EQ(board.timer2().compare(0) + 1u, timer2Ticks);
}

// The variables main initialises, each watched for writes from main's entry to the idle loop;
// x, z and the buffer are watched too and must not be written at all.
TEST_F(SetUp, RecordStateIsInitialisedInOrderBetweenThePinsAndTheInterrupts) {
    ASSERT_TRUE(runTo("main"));
    std::map<std::uint32_t, std::string> names;
    for (const char* name : {"y", "o", "l", "t", "x", "z", "i"}) {
        const board::Symbol& symbol = board.image().symbol(name);
        names[symbol.address] = name;
        board.addWatchpoint(symbol.address, symbol.size, board::WatchKind::Write);
    }
    struct Hit {
        std::string name;
        std::uint32_t value;
        std::size_t accessesBefore;
    };
    std::vector<Hit> hits;
    StopReason reason;
    while ((reason = board.runUntilIdle()) == StopReason::Watchpoint) {
        const board::WatchHit& hit = *board.lastWatchHit();
        EXPECT_TRUE(code("main").contains(hit.pc)) << std::hex << hit.pc;
        hits.push_back({names[hit.address], hit.value, board.accessLog().records().size()});
    }
    ASSERT_TRUE(ranAsExpected(reason, StopReason::Idle));

    ASSERT_EQ(hits.size(), 4u);
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"y", bits(0.0f)}, {"o", 0}, {"l", 0}, {"t", 1}};
    for (std::size_t index = 0; index < hits.size(); ++index) {
        EXPECT_EQ(hits[index].name, expected[index].first);
        EXPECT_EQ(hits[index].value, expected[index].second) << hits[index].name;
    }
    // Between main's run-indicator write and its first interrupt enable.
    const auto& records = board.accessLog().records();
    const auto firstEnable =
        std::find_if(records.begin(), records.end(),
                     [](const AccessRecord& r) { return r.address == address::setEnable0; });
    ASSERT_NE(firstEnable, records.end());
    const auto enableIndex = static_cast<std::size_t>(firstEnable - records.begin());
    for (const Hit& hit : hits) {
        EXPECT_EQ(records[hit.accessesBefore - 1].address, 0x40004C03u) << hit.name;
        EXPECT_EQ(hit.accessesBefore, enableIndex) << hit.name;
    }
}

TEST_F(SetUp, InterruptsOfTimer0Timer2AndThePulseInputAreEnabled) {
    ASSERT_TRUE(runToIdle());
    constexpr std::uint64_t kExpected = (1ull << 8) | (1ull << 12) | (1ull << 38);
    EXPECT_EQ(board.nvic().enabled(), kExpected);
    EXPECT_EQ(board.readRegister(board::CoreRegister::FAULTMASK), 0u);
    EXPECT_EQ(board.readRegister(board::CoreRegister::PRIMASK), 0u);
}

TEST_F(SetUp, IdleLoopIsOneBranchToItselfWithNoWaitForInterrupt) {
    ASSERT_TRUE(runToIdle());
    const std::uint32_t idle = board.pc();
    EXPECT_TRUE(code("main").contains(idle));
    constexpr std::uint16_t kBranchToSelf = 0xE7FE;
    constexpr std::uint16_t kEnableFaults = 0xB661;  // CPSIE F, right before the loop
    const std::vector<std::uint8_t> loop = board.readMemory(idle - 2, 4);
    EXPECT_EQ(loop[0] | loop[1] << 8, kEnableFaults);
    EXPECT_EQ(loop[2] | loop[3] << 8, kBranchToSelf);

    // Interrupts come and go; the core always comes back to the same loop, never stopped.
    board.addPulseSource(board::PulseProfile::fixed(3'000.0));
    ASSERT_TRUE(runSteps(100));
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(board.pc(), idle);
    EXPECT_GT(board.idleJumps(), 100u);
}

}  // namespace
}  // namespace onboard
