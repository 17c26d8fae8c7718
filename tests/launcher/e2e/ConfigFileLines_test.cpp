// Configuration lines that no argument can carry: a NUL byte ends a line's text (a line that is
// empty then is skipped), and a line longer than the longest argument a program can get is
// dropped with a trace. The runtime gets the other lines as ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "ConfigLines.h"
#include "Files.h"
#include "Installation.h"

namespace {

using namespace std::string_literals;  // "...\0..."s keeps its NUL bytes

const std::size_t kMax = ConfigLines::kMaxLineLength;

struct LinesCase : qbtest::NamedCase {
    std::string text;
    std::vector<std::string> fromFile;  // the runtime's arguments between -vmargs and the default
    std::string traces;                 // the reader's traces, before the start trace
};

class ConfigFileLines : public testing::TestWithParam<LinesCase> {
  protected:
    Installation installation;
    std::string exe = (installation.runtimeDir() / "Quillboard").string();
};

TEST_P(ConfigFileLines, ReachTheRuntimeAsTheyCan) {
    qbtest::writeFile(installation.workDir() / "launcher.ini", GetParam().text);
    Installation::Launch launch;
    launch.debug = "";
    const qbtest::ProcessResult result = installation.run(launch);

    std::vector<std::string> args{"--launcher.appendVmargs", "-vmargs"};
    args.insert(args.end(), GetParam().fromFile.begin(), GetParam().fromFile.end());
    args.push_back("-Dqb.webApp=b");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, GetParam().traces + startTrace(exe, args));
    const auto record = installation.record();
    ASSERT_TRUE(record) << "the runtime was not started";
    args.insert(args.begin(), exe);
    EXPECT_EQ(record->argv, args);
}

const std::string kTooLong = ": longer than " + std::to_string(kMax) + " bytes\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFileLines,
    testing::Values(
        LinesCase{{"NulCutsTheArgument"}, "-vmargs\n-Xa\0junk\n-Xb\n"s, {"-Xa", "-Xb"}, ""},
        LinesCase{{"LineOfNulsIsSkipped"}, "-vmargs\n\0\0\n-Xb\n"s, {"-Xb"}, ""},
        LinesCase{{"LineStartingWithNulIsSkipped"}, "-vmargs\n\0-Xa\n-Xb\n"s, {"-Xb"}, ""},
        LinesCase{{"LongestLineReachesTheRuntime"},
                  "-vmargs\n" + std::string(kMax, 'x') + "\n",
                  {std::string(kMax, 'x')},
                  ""},
        LinesCase{{"LongerLineIsDropped"},
                  "-vmargs\n-Xa\n" + std::string(kMax + 1, 'x') + "\n-Xb\n",
                  {"-Xa", "-Xb"},
                  "Skipping line 3 of ./launcher.ini" + kTooLong},
        LinesCase{{"LineOfMegabytesIsDropped"},
                  "-vmargs\n" + std::string(std::size_t{8} << 20, 'x') + "\n-Xb\n",
                  {"-Xb"},
                  "Skipping line 2 of ./launcher.ini" + kTooLong}),
    qbtest::CaseName());

}  // namespace
