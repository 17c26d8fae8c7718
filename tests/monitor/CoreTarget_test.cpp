// The board behind its JTAG port with the real OpenOCD's generic Cortex-M target
// (scripts/openocd/pulseboard.cfg) driving the core through its Tcl port: examine, reads while
// the firmware runs, halt and resume, a breakpoint, a watchpoint, `reset halt`, and a debugger
// that dies while the core is halted. Every wait is bounded; every port is a free one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JtagRig.h"
#include "TempDir.h"
#include "board/image/ProgramImage.h"
#include "board/models/ChipLayout.h"
#include "board/models/Timer.h"

namespace monitortest {
namespace {

constexpr int kMaxPolls = 3000;  // a safety limit: a minute of polls
constexpr auto kPollEvery = std::chrono::milliseconds(20);
constexpr const char* kWaitHalt = "wait_halt 10000";
constexpr std::uint32_t kDwtCtrl = 0xE0001000, kDwtCyccnt = 0xE0001004;
constexpr std::uint32_t kResetVector = 0x00000004;
constexpr double kWindowSeconds = 0.002;
constexpr unsigned kCyclesPerWindow = 48000;  // the firmware's 2 ms period at 24 MHz

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The board, OpenOCD's core target on it, and a Tcl client, for one test.
class CoreRig {
  public:
    explicit CoreRig(const std::vector<std::string>& boardArgs)
        : board_(boardArgs),
          openocd_(std::make_unique<OpenOcd>(board_.port(), log(), Config::Core)),
          tcl_(std::make_unique<TclClient>(openocd_->tclPort())) {}

    BoardOnJtag& board() { return board_; }
    OpenOcd& openocd() { return *openocd_; }
    std::filesystem::path log() const { return dir_.path() / "openocd.log"; }

    std::string run(const std::string& command) { return tcl_->evaluate(command); }
    std::string state() { return run("pulseboard.cpu curstate"); }
    std::uint32_t read(std::uint32_t address) { return tcl_->read(address, 32); }
    void write(std::uint32_t address, std::uint32_t value) {
        run("write_memory " + std::to_string(address) + " 32 " + std::to_string(value));
    }
    // A core register through the target's get_reg, whose reply is "NAME VALUE".
    std::uint32_t reg(const std::string& name) {
        const std::string reply = run("pulseboard.cpu get_reg " + name);
        const std::size_t space = reply.find(' ');
        if (space == std::string::npos) throw std::runtime_error("get_reg gave: " + reply);
        return static_cast<std::uint32_t>(std::stoul(reply.substr(space + 1), nullptr, 0));
    }
    // The value of `bits` bits at `address` once `done` holds for it, polled while the core
    // runs; the last one read when a minute of polls has passed without.
    template <typename Done>
    std::uint32_t readUntil(std::uint32_t address, Done done, unsigned bits = 32) {
        std::uint32_t value = tcl_->read(address, bits);
        for (int poll = 0; poll < kMaxPolls && !done(value); ++poll) {
            std::this_thread::sleep_for(kPollEvery);
            value = tcl_->read(address, bits);
        }
        return value;
    }
    // Resumes and waits (bounded) for the next halt.
    void resumeUntilHalted() {
        run("resume");
        run(kWaitHalt);
        ASSERT_EQ(state(), "halted");
    }
    // A new OpenOCD in place of the old one, which is killed.
    void replaceOpenOcd() {
        tcl_.reset();
        openocd_->kill();
        openocd_ = std::make_unique<OpenOcd>(board_.port(), log(), Config::Core);
        tcl_ = std::make_unique<TclClient>(openocd_->tclPort());
    }

  private:
    qbtest::TempDir dir_;
    BoardOnJtag board_;
    std::unique_ptr<OpenOcd> openocd_;
    std::unique_ptr<TclClient> tcl_;
};

// The run summary's simulated seconds, period steps and first step, which the board prints when
// it ends; every window must have made its period step, however often the core halted.
void expectEveryWindowStepped(const std::string& out) {
    double simulated = 0, firstStep = 0;
    unsigned long steps = 0;
    ASSERT_NE(out.find("\nsimulated"), std::string::npos) << out;
    ASSERT_EQ(
        std::sscanf(out.substr(out.find("\nsimulated")).c_str(), "\nsimulated %lf", &simulated), 1)
        << out;
    ASSERT_EQ(std::sscanf(out.substr(out.find("\nwindows")).c_str(),
                          "\nwindows %lu period steps, the first at %lf", &steps, &firstStep),
              2)
        << out;
    EXPECT_EQ(steps, static_cast<unsigned long>((simulated - firstStep) / kWindowSeconds) + 1)
        << out;
    EXPECT_FALSE(contains(out, "guest error")) << out;
}

TEST(CoreTarget, ExamineFindsACortexM4WithItsFloatingPointUnit) {
    CoreRig rig({"--pulse-hz", "5000"});
    EXPECT_EQ(rig.state(), "running");
    const std::string log = fileText(rig.log());
    EXPECT_TRUE(contains(log, "Cortex-M4 r0p1 processor detected")) << log;
    EXPECT_TRUE(contains(log, "target has 6 breakpoints, 4 watchpoints")) << log;
    rig.run("halt");
    // OpenOCD lists the FPU's registers only for a core whose MVFR0/MVFR1 show FPv4-SP.
    EXPECT_TRUE(contains(rig.run("capture {reg fpscr}"), "fpscr (/32)"));
    EXPECT_TRUE(contains(rig.run("capture {reg d15}"), "d15 (/64)"));
    rig.run("resume");
    EXPECT_EQ(rig.state(), "running");
    int status = -1;
    const std::string out = rig.board().stop(&status);
    EXPECT_EQ(status, 0) << out;
}

TEST(CoreTarget, RegisterWritesReachTheCoreAndComeBackAfterItRan) {
    CoreRig rig({"--pulse-hz", "5000"});
    rig.run("halt");
    // Callee-saved registers, which the handlers that run meanwhile give back unchanged.
    rig.run("reg r11 0x12345678");
    rig.run("reg d15 0x3ff8000000000000");  // 1.5: S30 and S31
    rig.run("resume");                      // OpenOCD writes them before it lets the core run
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rig.run("halt");  // and reads every register afresh
    EXPECT_EQ(rig.reg("r11"), 0x12345678u);
    EXPECT_TRUE(contains(rig.run("capture {reg d15}"), "0x3ff8000000000000"));
    EXPECT_TRUE(contains(rig.run("capture {reg fpscr}"), "fpscr (/32)"));
    rig.run("resume");
    expectEveryWindowStepped(rig.board().stop());
}

TEST(CoreTarget, ReadsWhileRunningFollowTheLivePulseRateWithoutHalting) {
    CoreRig rig({"--pulse-profile", "0:5000,1:5000,1.001:10000,2:10000,2.001:20000,3:20000"});
    const std::uint32_t y = symbolAddress("y");
    const std::set<float> plateaus = {rateOf(10), rateOf(20), rateOf(40)};
    std::set<float> seen;
    for (int poll = 0; poll < kMaxPolls && seen.size() < plateaus.size(); ++poll) {
        const float rate = asFloat(rig.read(y));
        if (plateaus.contains(rate)) seen.insert(rate);
        std::this_thread::sleep_for(kPollEvery);
    }
    EXPECT_EQ(seen, plateaus);
    EXPECT_EQ(rig.state(), "running");
    expectEveryWindowStepped(rig.board().stop());
}

TEST(CoreTarget, HaltStandsTimeStillAndResumeGoesOnWithoutCatchingUp) {
    CoreRig rig({"--pulse-hz", "5000"});
    const std::uint32_t o = symbolAddress("o");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rig.run("halt");
    ASSERT_EQ(rig.state(), "halted");
    const std::uint32_t halted = rig.read(o);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(rig.read(o), halted);
    const auto resumed = std::chrono::steady_clock::now();
    rig.run("resume");
    EXPECT_EQ(rig.state(), "running");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A board that a loaded machine starved may not have run a window yet.
    const std::uint32_t after = rig.readUntil(o, [&](std::uint32_t fill) { return fill > halted; });
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
    // One window each 2 ms of wall-clock time at the real-time pace (fewer when a loaded
    // machine slows the board); a board that made up for the halt would run 50 windows or
    // more ahead, as far as its pace lets it fall behind.
    EXPECT_GT(after, halted);
    EXPECT_LT(after, halted + static_cast<std::uint32_t>(wall / kWindowSeconds) + 25)
        << wall << " s";
    expectEveryWindowStepped(rig.board().stop());
}

TEST(CoreTarget, BreakpointAtInterruptoHitsOncePerPeriod) {
    CoreRig rig({"--pulse-hz", "5000"});
    const std::uint32_t o = symbolAddress("o");
    const CodeRange interrupto = function("interrupto");
    // With the PWM's compare in the period the handler is entered twice in each (channel 1 and,
    // tail-chained, the overflow); a compare value of a whole period never matches.
    rig.write(symbolAddress("z"), kCyclesPerWindow);
    // The next period step copies z into timer 0's channel 1 compare register, a 16-bit one.
    constexpr std::uint32_t kCompare1 = board::chip::kTimer0.base + board::Timer::kCompare0 + 2;
    ASSERT_EQ(rig.readUntil(
                  kCompare1, [](std::uint32_t compare) { return compare == kCyclesPerWindow; }, 16),
              kCyclesPerWindow);
    rig.run("halt");
    rig.run("mmw 0xE000EDFC 0x01000000 0");  // DEMCR.TRCENA, for the cycle counter
    rig.write(kDwtCtrl, 1);                  // CYCCNTENA
    rig.run("bp " + std::to_string(interrupto.begin) + " 2 hw");
    std::uint32_t lastO = 0, lastCycles = 0;
    for (int hit = 0; hit < 5; ++hit) {
        SCOPED_TRACE(hit);
        rig.resumeUntilHalted();  // OpenOCD steps over the breakpoint it is halted at
        EXPECT_EQ(rig.reg("pc"), interrupto.begin);
        const std::uint32_t fill = rig.read(o), cycles = rig.read(kDwtCyccnt);
        if (hit > 0) {
            EXPECT_EQ(fill, lastO + 1);
            EXPECT_EQ(cycles - lastCycles, kCyclesPerWindow);
        }
        lastO = fill;
        lastCycles = cycles;
    }
    rig.run("rbp all");
    rig.run("resume");
    EXPECT_EQ(rig.state(), "running");
    EXPECT_TRUE(contains(fileText(rig.log()), "halted due to breakpoint"));
    expectEveryWindowStepped(rig.board().stop());
}

TEST(CoreTarget, WatchpointOnOHaltsAfterTheHandlersWrite) {
    CoreRig rig({"--pulse-hz", "5000"});
    const std::uint32_t o = symbolAddress("o");
    const CodeRange interrupto = function("interrupto");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rig.run("halt");
    const std::uint32_t before = rig.read(o);
    rig.run("wp " + std::to_string(o) + " 4 w");
    for (std::uint32_t hit = 1; hit <= 3; ++hit) {
        SCOPED_TRACE(hit);
        rig.resumeUntilHalted();
        EXPECT_EQ(rig.read(o), before + hit);
        const std::uint32_t pc = rig.reg("pc");
        EXPECT_GE(pc, interrupto.begin);
        EXPECT_LT(pc, interrupto.end);
    }
    EXPECT_TRUE(contains(fileText(rig.log()), "halted due to watchpoint"));
    rig.run("rwp " + std::to_string(o));
    rig.run("resume");
    EXPECT_EQ(rig.state(), "running");
    EXPECT_GT(rig.readUntil(o, [&](std::uint32_t fill) { return fill > before + 3; }), before + 3);
    EXPECT_EQ(rig.state(), "running");
    // The board's own count of period steps missed none of the halted ones.
    expectEveryWindowStepped(rig.board().stop());
}

TEST(CoreTarget, BlockTransfersCrossTheAccessPortsBoundaries) {
    CoreRig rig({"--pulse-hz", "5000"});
    rig.run("halt");
    // 6000 bytes of free RAM past the record: across 1 KB and 4 KB boundaries, where the core
    // target's OpenOCD writes TAR again only every 4 KB.
    constexpr std::uint32_t kFree = 0x20006000, kWords = 1500;
    std::string values;
    for (std::uint32_t k = 0; k < kWords; ++k) values += " " + std::to_string(0x5A000000u + k);
    rig.run("write_memory " + std::to_string(kFree) + " 32 {" + values + "}");
    std::string expected;
    for (std::uint32_t k = 0; k < kWords; ++k) {
        char word[16];
        std::snprintf(word, sizeof word, "0x%x", 0x5A000000u + k);
        expected += (k == 0 ? "" : " ") + std::string(word);
    }
    EXPECT_EQ(rig.run("read_memory " + std::to_string(kFree) + " 32 " + std::to_string(kWords)),
              expected);
    rig.run("resume");
}

TEST(CoreTarget, ResetHaltRestartsTheImageFromItsResetVector) {
    CoreRig rig({"--pulse-hz", "5000"});
    const std::uint32_t o = symbolAddress("o");
    std::uint32_t fill = rig.readUntil(o, [](std::uint32_t now) { return now >= 100; });
    ASSERT_GE(fill, 100u);
    rig.run("halt");
    fill = rig.read(o);
    rig.run("reset halt");
    ASSERT_EQ(rig.state(), "halted");
    EXPECT_EQ(rig.reg("pc"), rig.read(kResetVector) & ~1u);
    EXPECT_EQ(rig.read(o), fill) << "RAM is kept until the image starts again";
    rig.run("resume");
    // The image's start clears o; its first period step stores the new record's first sample.
    const std::uint32_t restarted =
        rig.readUntil(o, [&](std::uint32_t now) { return now >= 1 && now < fill; });
    EXPECT_GE(restarted, 1u);
    EXPECT_LT(restarted, fill) << "a new record from the image's start";
    const std::string out = rig.board().stop();
    EXPECT_TRUE(contains(out, "records started 2")) << out;
}

TEST(CoreTarget, VectorCatchHaltsAtTheHardFaultHandlerAFaultEnters) {
    CoreRig rig({"--pulse-hz", "5000"});
    constexpr std::uint32_t kHardFaultVector = 0x0000000C;
    constexpr std::uint32_t kUndefined = 0xDE00;  // UDF #0
    rig.run("halt");
    rig.run("pulseboard.cpu cortex_m vector_catch hard_err");
    // Timer 2's handler, once a millisecond, now faults at its first instruction.
    rig.run("write_memory " + std::to_string(function("timer2").begin) + " 16 " +
            std::to_string(kUndefined));
    rig.resumeUntilHalted();
    EXPECT_EQ(rig.reg("pc"), rig.read(kHardFaultVector) & ~1u);
    EXPECT_EQ(rig.reg("xPSR") & 0x1FFu, 3u);  // IPSR: hard fault, before its first instruction
    const std::string out = rig.board().stop();
    EXPECT_TRUE(contains(out, "undefined instruction")) << out;
}

TEST(CoreTarget, ADebuggerThatDiesWhileHaltedLeavesTheCoreToTheNext) {
    CoreRig rig({"--pulse-hz", "5000"});
    const std::uint32_t o = symbolAddress("o");
    rig.run("halt");
    const std::uint32_t halted = rig.read(o);
    rig.replaceOpenOcd();
    // A core halted by the last debugger stays so: the new one finds it halted.
    EXPECT_EQ(rig.state(), "halted");
    EXPECT_EQ(rig.read(o), halted);
    rig.run("resume");
    EXPECT_GT(rig.readUntil(o, [&](std::uint32_t fill) { return fill > halted; }), halted);
    const std::string out = rig.board().stop();
    EXPECT_TRUE(contains(out, "jtag: client disconnected")) << out;
    expectEveryWindowStepped(out);
}

}  // namespace
}  // namespace monitortest
