// `pulseboard run --vcd`: the dump is well formed as a viewer reads it, and its edges are those
// of the stimulus, the PWM the board measured and the handlers the pulses started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "Files.h"
#include "Pulseboard.h"
#include "TempDir.h"
#include "VcdReader.h"

namespace boardcli {
namespace {

using vcdtest::parseVcd;
using vcdtest::VcdFile;

constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
// Half a cycle of the 3 MHz clock the image starts on, plus the dump's rounding to 1 ns: an edge
// lands on the cycle nearest its time.
constexpr std::uint64_t kEdgeToleranceNs = 168;
// Exception number of the pulse input's handler: IRQ 38 (port 4) + 16.
constexpr std::uint64_t kPulseHandlerException = 16 + 38;
// Longer than the other handlers run, so a pulse's entry may wait for them.
constexpr std::uint64_t kEntryLatencyNs = 5'000;

bool near(std::uint64_t a, std::uint64_t b, std::uint64_t tolerance) {
    return (a > b ? a - b : b - a) <= tolerance;
}

TEST(VcdReader, FindsWhatIsWrongWithADump) {
    const std::string header =
        "$timescale 1 ns $end\n$scope module m $end\n$var wire 1 ! a $end\n"
        "$var wire 2 \" b $end\n$upscope $end\n$enddefinitions $end\n";
    struct Case {
        std::string text;
        std::string problem;  // empty: none
    };
    for (const Case& c : std::vector<Case>{
             {header + "#0\n$dumpvars\n0!\nb0 \"\n$end\n#5\n1!\nb11 \"\n", ""},
             {header + "#5\n1!\n#5\n0!\n", "time goes back at #5"},
             {header + "#5\n1!\n#4\n0!\n", "time goes back at #4"},
             {header + "#0\n1%\n", "undeclared code '%'"},
             {header + "#0\nb111 \"\n", "does not fit b"},
             {header + "1!\n", "a value before the first time stamp"},
             {"$scope module m $end\n$var wire 1 ! a $end\n$upscope $end\n#0\n",
              "no $enddefinitions"},
             {"$scope module m $end\n$var wire 1 ! a $end\n$upscope $end\n$enddefinitions $end\n",
              "no $timescale"},
         }) {
        const VcdFile file = parseVcd(c.text);
        if (c.problem.empty()) {
            EXPECT_TRUE(file.problems.empty()) << file.problems.front();
            EXPECT_EQ(file.timesOf("b", 3), std::vector<std::uint64_t>{5});
            continue;
        }
        const bool found = std::any_of(file.problems.begin(), file.problems.end(), [&](auto& p) {
            return p.find(c.problem) != std::string::npos;
        });
        EXPECT_TRUE(found) << c.problem << " in:\n" << c.text;
    }
}

// A run of 0.1 s with pulses at 10 kHz (half high) and the PWM compare value set to 12000 at
// 0.01 s, dumped.
class RunDump : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new qbtest::TempDir;
        const std::string path = (dir_->path() / "run.vcd").string();
        const qbtest::ProcessResult result =
            runPulseboard({"run", "--seconds", "0.1", "--pulse-hz", "10000", "--write",
                           "z=12000@0.01", "--vcd", path, PULSETACH_ELF});
        status_ = result.status;
        out_ = new std::string(result.out + result.err);
        file_ = new VcdFile(parseVcd(qbtest::readFile(path)));
    }
    static void TearDownTestSuite() {
        delete file_;
        delete out_;
        delete dir_;
    }
    static const VcdFile& file() { return *file_; }

    static inline qbtest::TempDir* dir_ = nullptr;
    static inline int status_ = -1;
    static inline std::string* out_ = nullptr;
    static inline VcdFile* file_ = nullptr;
};

TEST_F(RunDump, IsWellFormedWithTheBoardsSignalsInNanoseconds) {
    ASSERT_EQ(status_, 0) << *out_;
    EXPECT_TRUE(std::regex_search(*out_, std::regex(R"(vcd +\S+run\.vcd \(\d+ changes\))")))
        << *out_;
    for (const std::string& problem : file().problems) ADD_FAILURE() << problem;
    EXPECT_EQ(file().timescale, "1 ns");
    for (const char* name :
         {"pulse_input_p4_4", "record_start_p1_4", "pwm_output_p2_4", "run_indicator_p2_0",
          "irq8_timer0_cc0_pending", "irq8_timer0_cc0_active", "irq12_timer2_cc0_pending",
          "irq12_timer2_cc0_active", "irq38_port_pending", "irq38_port_active",
          "active_exception"}) {
        EXPECT_TRUE(file().codeOf(name)) << name;
    }
    EXPECT_EQ(file().variables.at(*file().codeOf("active_exception")).width, 9u);
    // The dump lasts as long as the run.
    EXPECT_TRUE(near(file().lastTime, kNsPerSecond / 10, 1'000)) << file().lastTime;
    // The firmware's set-up: the run indicator high, the record-start input pulled up.
    EXPECT_EQ(file().timesOf("run_indicator_p2_0", 1).size(), 1u);
    EXPECT_EQ(file().timesOf("record_start_p1_4", 1).size(), 1u);
}

TEST_F(RunDump, PulseEdgesAreTheStimulusEdges) {
    constexpr std::uint64_t kPeriodNs = 100'000, kHighNs = 50'000, kPulses = 1000;
    const std::vector<std::uint64_t> rises = file().timesOf("pulse_input_p4_4", 1);
    const std::vector<std::uint64_t> falls = file().timesOf("pulse_input_p4_4", 0);
    // Pulse k rises at k periods: from the one at 0 (the input goes high as the dump starts) to
    // the one at the run's end, which the run reaches.
    ASSERT_EQ(rises.size(), kPulses + 1);
    ASSERT_EQ(falls.size(), kPulses);
    for (std::uint64_t k = 0; k <= kPulses; ++k) {
        EXPECT_TRUE(near(rises[k], k * kPeriodNs, kEdgeToleranceNs)) << k << ": " << rises[k];
    }
    for (std::uint64_t k = 0; k < kPulses; ++k) {
        EXPECT_TRUE(near(falls[k], k * kPeriodNs + kHighNs, kEdgeToleranceNs))
            << k << ": " << falls[k];
    }
}

TEST_F(RunDump, PwmEdgesGiveThePeriodAndHighTimeTheBoardMeasured) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        *out_, match,
        std::regex(
            R"(PWM +period \d+ cycles \(([0-9.]+) ms\), high for \d+ of them \(([0-9.]+) ms\))")))
        << *out_;
    const double periodNs = std::stod(match[1]) * 1e6, highNs = std::stod(match[2]) * 1e6;
    const std::vector<std::uint64_t> rises = file().timesOf("pwm_output_p2_4", 1);
    const std::vector<std::uint64_t> falls = file().timesOf("pwm_output_p2_4", 0);
    ASSERT_GE(rises.size(), 3u);
    const std::uint64_t lastRise = rises.back(), previousRise = rises[rises.size() - 2];
    const auto fall = std::upper_bound(falls.begin(), falls.end(), previousRise);
    ASSERT_NE(fall, falls.end());
    // The summary gives the times to the nanosecond; the dump rounds each edge to one.
    EXPECT_NEAR(static_cast<double>(lastRise - previousRise), periodNs, 1.5);
    EXPECT_NEAR(static_cast<double>(*fall - previousRise), highNs, 1.5);
    EXPECT_NEAR(highNs, 12001 * periodNs / 48000, 1.0);  // CCR1 + 1 of the 48000 ticks
}

TEST_F(RunDump, EveryPulseHandlerFollowsARisingEdge) {
    const std::vector<std::uint64_t> rises = file().timesOf("pulse_input_p4_4", 1);
    const std::vector<std::uint64_t> entries =
        file().timesOf("active_exception", kPulseHandlerException);
    const std::vector<std::uint64_t> active = file().timesOf("irq38_port_active", 1);
    EXPECT_EQ(entries, active) << "the NVIC's active bit and the core's exception disagree";
    const std::uint64_t enabled = file().timesOf("run_indicator_p2_0", 1).at(0);
    std::size_t served = 0;
    for (std::uint64_t rise : rises) {
        // The port's interrupt is enabled at the end of set-up; the run ends before the last
        // edge's handler could start.
        if (rise < enabled || rise + kEntryLatencyNs > file().lastTime) continue;
        const auto entry = std::lower_bound(entries.begin(), entries.end(), rise);
        ASSERT_NE(entry, entries.end()) << rise;
        EXPECT_LE(*entry - rise, kEntryLatencyNs) << rise;
        ++served;
    }
    EXPECT_GT(served, 900u);
    for (std::uint64_t entry : entries) {
        const auto after = std::upper_bound(rises.begin(), rises.end(), entry);
        ASSERT_NE(after, rises.begin()) << entry;
        EXPECT_LE(entry - *(after - 1), kEntryLatencyNs) << entry;
    }
}

TEST(RunVcd, AFileThatCannotBeMadeStopsTheRunBeforeItStarts) {
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--vcd", "/nonexistent/dir/run.vcd", PULSETACH_ELF});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("--vcd: cannot create '/nonexistent/dir/run.vcd'"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("simulated"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace boardcli
