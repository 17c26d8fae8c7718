// A signal to a running `pulseboard run` ends it the way its end time would: the summary, the
// JSON, the CSV of the record so far and the plot are all written and say that a signal stopped
// the run, and the exit status is the shell's for that signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>

#include "ChildProcess.h"
#include "Files.h"
#include "JsonReader.h"
#include "TempDir.h"

namespace boardcli {
namespace {

struct SignalCase {
    int signal;
    const char* name;
    int status;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class RunSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(RunSignal, KeepsTheSummaryAndEveryOutputOfTheRunSoFar) {
    const SignalCase& c = GetParam();
    const qbtest::TempDir dir;
    const std::string csv = (dir.path() / "long.csv").string();
    const std::string plot = (dir.path() / "long.png").string();
    const std::string json = (dir.path() / "long.json").string();
    test_support::ChildProcess run({PULSEBOARD, "run", "--seconds", "3600", "--pulse-hz", "10000",
                                    "--csv", csv, "--plot", plot, "--json", json, PULSETACH_ELF});
    // On a pipe the progress is a line per simulated second: by the second one, samples are in.
    ASSERT_TRUE(run.readUntil(" 2.000 s of 3600.000 s")) << "no progress line";
    run.signal(c.signal);
    const std::string output = run.readAll();
    EXPECT_EQ(run.wait(), c.status) << output;

    EXPECT_NE(output.find(std::string("; stopped: signal ") + c.name), std::string::npos) << output;
    EXPECT_NE(output.find(std::string("stopped by ") + c.name), std::string::npos) << output;
    const JsonValue summary = parseJson(qbtest::readFile(json));
    EXPECT_EQ(summary["stopped"].string(), std::string("signal ") + c.name);
    const double samples = summary["record"]["samples"].number();
    EXPECT_GE(samples, 500) << "two seconds of windows at 2 ms";
    EXPECT_LT(summary["simulated_seconds"].number(), 3600);
    // The CSV: the header and one row per sample the summary counts.
    const std::string rows = qbtest::readFile(csv);
    EXPECT_EQ(rows.rfind("index,time_s,rate\n1,", 0), 0u) << rows.substr(0, 80);
    EXPECT_EQ(static_cast<double>(std::count(rows.begin(), rows.end(), '\n')), samples + 1);
    EXPECT_EQ(qbtest::readFile(plot).substr(1, 3), "PNG");
}

INSTANTIATE_TEST_SUITE_P(Signals, RunSignal,
                         testing::Values(SignalCase{SIGINT, "SIGINT", 130},
                                         SignalCase{SIGTERM, "SIGTERM", 143}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace boardcli
