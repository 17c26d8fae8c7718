// `pulseboard run` on the real image: the summary, the CSV and the plot show what the firmware
// must produce for the stimulus given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Files.h"
#include "Pulseboard.h"
#include "TempDir.h"

namespace boardcli {
namespace {

std::string file(const qbtest::TempDir& dir, const char* name) {
    return (dir.path() / name).string();
}

// The rate the firmware gives for a window with `edges` rising edges: (edges >> 1) * 1875 / 128.
float rateOf(unsigned edges) {
    return static_cast<float>(edges >> 1) * 1875.0f / 128.0f;
}

// The summary's lines by their label (the first word).
std::map<std::string, std::string> summaryOf(const std::string& out) {
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::size_t value = line.find_first_not_of(' ', space);
        lines[line.substr(0, space)] = value == std::string::npos ? "" : line.substr(value);
    }
    return lines;
}

struct CsvRow {
    unsigned index = 0;
    double seconds = 0;
    float rate = 0;
};

// The rows after the header; the header must be "index,time_s,rate".
std::vector<CsvRow> csvRows(const std::string& path) {
    std::istringstream in(qbtest::readFile(path));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "index,time_s,rate");
    std::vector<CsvRow> rows;
    while (std::getline(in, line)) {
        CsvRow row;
        EXPECT_EQ(std::sscanf(line.c_str(), "%u,%lf,%f", &row.index, &row.seconds, &row.rate), 3)
            << line;
        rows.push_back(row);
    }
    return rows;
}

std::string rateLine(float rate) {
    char text[128];
    const double r = static_cast<double>(rate);
    std::snprintf(text, sizeof text, "min %.9g  mean %.9g  max %.9g", r, r, r);
    return text;
}

TEST(RunOutputs, FixedFrequencyGivesItsRateInEveryWindowInSummaryCsvAndPlot) {
    const qbtest::TempDir dir;
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--seconds", "0.1", "--pulse-hz", "5000", "--csv",
                       file(dir, "record.csv"), "--plot", file(dir, "record.png"), PULSETACH_ELF});
    ASSERT_EQ(result.status, 0) << result.err;

    // 5 kHz: 10 edges in every 2 ms window.
    const auto summary = summaryOf(result.out);
    EXPECT_EQ(summary.at("rate"), rateLine(rateOf(10)));
    EXPECT_EQ(rateOf(10), 73.2421875f);
    const std::vector<CsvRow> rows = csvRows(file(dir, "record.csv"));
    ASSERT_FALSE(rows.empty());
    // The record runs from the first period step after reset, one window every 2 ms, to 0.1 s.
    const std::size_t windows = rows.size();
    EXPECT_EQ(summary.at("windows").rfind(std::to_string(windows) + " period steps", 0), 0u);
    EXPECT_EQ(summary.at("record"), "t = 1, o = " + std::to_string(windows) +
                                        ": recording; records started 1, complete 0");
    EXPECT_LE(rows.back().seconds, 0.1);
    EXPECT_GT(rows.back().seconds + 0.002, 0.1);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rows[k].index, k + 1);
        EXPECT_EQ(rows[k].rate, rateOf(10));
        if (k > 0) {
            EXPECT_NEAR(rows[k].seconds - rows[k - 1].seconds, 0.002, 1e-6);
        }
    }
    EXPECT_EQ(summary.at("csv"),
              file(dir, "record.csv") + " (" + std::to_string(windows) + " rows)");

    const std::string png = qbtest::readFile(file(dir, "record.png"));
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(png.size(), 1000u);
    EXPECT_EQ(summary.at("plot"), file(dir, "record.png"));

    // Not a terminal: the progress is plain lines, the last at the end time.
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
    EXPECT_NE(result.err.find("0.100 s of 0.100 s  recording"), std::string::npos) << result.err;
}

TEST(RunOutputs, RateFollowsTheEdgesPerWindow) {
    struct Case {
        std::vector<std::string> pulses;
        unsigned edgesPerWindow;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{"--pulse-hz", "500"}, 1},
        {{"--pulse-hz", "1500"}, 3},
        {{"--pulse-hz", "2500", "--pulse-duty", "0.1"}, 5},
        {{"--pulse-hz", "100000"}, 200},
    };
    for (const Case& c : cases) {
        const qbtest::TempDir dir;
        std::vector<std::string> args{"run", "--seconds", "0.05", "--csv", file(dir, "r.csv")};
        args.insert(args.end(), c.pulses.begin(), c.pulses.end());
        args.push_back(PULSETACH_ELF);
        SCOPED_TRACE(testing::PrintToString(args));
        const qbtest::ProcessResult result = runPulseboard(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<CsvRow> rows = csvRows(file(dir, "r.csv"));
        ASSERT_GE(rows.size(), 2u);
        // The first window opens when timer 0 starts, before the set-up clears the pulse flag
        // and enables its interrupt: edges in that stretch are not counted.
        EXPECT_LE(rows[0].rate, rateOf(c.edgesPerWindow));
        for (std::size_t k = 1; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k].rate, rateOf(c.edgesPerWindow)) << "window " << k + 1;
        }
    }
}

// Above the edge handler's throughput the core never gets back to its idle loop; the period
// steps go on and each one is still seen.
TEST(RunOutputs, PulsesFasterThanTheEdgeHandlerStillShowEveryWindow) {
    const qbtest::TempDir dir;
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--seconds", "0.03", "--pulse-hz", "4000000", "--csv",
                       file(dir, "record.csv"), PULSETACH_ELF});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto summary = summaryOf(result.out);
    const std::size_t rows = csvRows(file(dir, "record.csv")).size();
    ASSERT_GT(rows, 0u);
    EXPECT_EQ(summary.at("windows").rfind(std::to_string(rows) + " period steps", 0), 0u);
    EXPECT_EQ(summary.at("record").rfind("t = 1, o = " + std::to_string(rows) + ":", 0), 0u);
}

TEST(RunOutputs, HostWriteOfTheFillLevelEndsTheRecordEarly) {
    const qbtest::TempDir dir;
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--seconds", "0.1", "--pulse-hz", "5000", "--write", "o=5990@0.05",
                       "--csv", file(dir, "record.csv"), PULSETACH_ELF});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto summary = summaryOf(result.out);
    EXPECT_EQ(summary.at("write"), "o = 5990 at 0.05 s");
    // The steps after the write fill 5991..5999; the step after that ends the record.
    EXPECT_EQ(summary.at("record"), "t = 0, o = 0: idle; records started 1, complete 1");
    const std::vector<CsvRow> rows = csvRows(file(dir, "record.csv"));
    ASSERT_GT(rows.size(), 9u);
    const std::size_t jump = rows.size() - 9;
    EXPECT_EQ(rows[jump - 1].index, jump);
    EXPECT_LT(rows[jump - 1].seconds, 0.05);
    for (unsigned k = 0; k < 9; ++k) EXPECT_EQ(rows[jump + k].index, 5991 + k);
    EXPECT_GT(rows[jump].seconds, 0.05);
    EXPECT_NE(summary.at("latest").find(std::to_string(rows.size()) + " samples"),
              std::string::npos);
    EXPECT_NE(summary.at("latest").find(", complete"), std::string::npos);
}

TEST(RunOutputs, HoldingTheRecordStartInputLowStartsANewRecord) {
    const qbtest::TempDir dir;
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--seconds", "0.2", "--write", "o=5999@0.03", "--record-start-low",
                       "0.1:0.105", "--csv", file(dir, "record.csv"), PULSETACH_ELF});
    ASSERT_EQ(result.status, 0) << result.err;
    // Idle from the write on, until the input is low; released, the new record goes on.
    EXPECT_EQ(summaryOf(result.out).at("record"),
              "t = 1, o = 50: recording; records started 2, complete 0");
    const std::vector<CsvRow> rows = csvRows(file(dir, "record.csv"));
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front().index, 1u);
    EXPECT_GT(rows.front().seconds, 0.1);
    EXPECT_LT(rows.front().seconds, 0.102);
}

TEST(RunOutputs, PlotWithoutGnuplotFailsWithAHintAndStillWritesTheCsv) {
    const qbtest::TempDir dir;
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--seconds", "0.02", "--csv", file(dir, "record.csv"), "--plot",
                       file(dir, "record.png"), PULSETACH_ELF},
                      {"PATH=" + file(dir, "no-programs-here")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("gnuplot is not installed (Debian package gnuplot-nox"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(std::filesystem::exists(file(dir, "record.csv")));
    EXPECT_FALSE(std::filesystem::exists(file(dir, "record.png")));
}

}  // namespace
}  // namespace boardcli

namespace boardcli {
namespace {

// Off a terminal the progress is a line per simulated second, and the end's state is not
// repeated when the last line already showed it.
TEST(RunProgress, EachStateIsShownOnce) {
    const qbtest::ProcessResult result = runPulseboard({"run", "--seconds", "1", PULSETACH_ELF});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string last = "  1.000 s of 1.000 s";
    const std::size_t first = result.err.find(last);
    ASSERT_NE(first, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(last, first + 1), std::string::npos) << result.err;
}

}  // namespace
}  // namespace boardcli

namespace boardcli {
namespace {

// --plot-signals draws a row for each pin and for each handler that ran in the window, in the
// format its name gives; the window's times are the axis's.
TEST(RunSignalPlot, DrawsThePinsAndTheHandlersOfTheWindow) {
    const qbtest::TempDir dir;
    const std::string path = (dir.path() / "signals.svg").string();
    const qbtest::ProcessResult result =
        runPulseboard({"run", "--seconds", "0.1", "--pulse-hz", "2000", "--write", "z=12000@0.01",
                       "--plot-signals", path, "--plot-window", "0.05:0.056", PULSETACH_ELF});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("signals   " + path), std::string::npos) << result.out;
    const std::string svg = qbtest::readFile(path);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    for (const char* row : {"pulse_input_p4_4", "pwm_output_p2_4", "pulse handler (54)",
                            "timer 0 handler (24)", "timer 2 handler (28)", "0.056"}) {
        EXPECT_NE(svg.find(row), std::string::npos) << row;
    }
}

}  // namespace
}  // namespace boardcli
