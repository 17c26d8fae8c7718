// The launcher's standard output and standard error, byte for byte, with the debug switch off,
// on, and on with an empty value.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Files.h"
#include "Installation.h"

namespace {

// value has the type of Launch::debug, so it is assigned unchanged. An empty string and an unset
// optional mean different things there.
struct SwitchCase : qbtest::NamedCase {
    std::optional<std::string> value;
};

class SwitchOn : public testing::TestWithParam<SwitchCase> {
  protected:
    Installation installation;
    std::string exe = (installation.runtimeDir() / "Quillboard").string();
};

// The trace is spelled out here instead of being built with startTrace, so this test checks the
// format independently of the helper that other tests rely on.
TEST_P(SwitchOn, TracesArgumentsConfigurationAndCommand) {
    Installation::Launch launch;
    launch.argv = {"./launcher", "x", "y"};
    launch.debug = GetParam().value;
    const qbtest::ProcessResult result = installation.run(launch);

    EXPECT_EQ(result.out, qbtest::lines({
                              "Found command line args: ",
                              "x y Unable to properly open and parse file ./launcher.ini",
                              "Adding Arg 0 : " + exe,
                              "Adding Arg 1 : --launcher.appendVmargs",
                              "Adding Arg 2 : -vmargs",
                              "Adding Arg 3 : -Dqb.webApp=b",
                              "Adding Arg 4 : x",
                              "Adding Arg 5 : y",
                              "Running Command : " + exe,
                              "With args array",
                              "0 : " + exe,
                              "1 : --launcher.appendVmargs",
                              "2 : -vmargs",
                              "3 : -Dqb.webApp=b",
                              "4 : x",
                              "5 : y",
                          }));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    const auto record = installation.record();
    ASSERT_TRUE(record);
    // The switch reaches the runtime as it was given. In the empty case the variable must be
    // present with an empty value, not missing.
    EXPECT_EQ(record->variable("QBL_DBG_ENABLE"), GetParam().value);
}

TEST_P(SwitchOn, WithoutArgumentsPrintsNoHeader) {
    // An empty value still counts as a setting: the list keeps "-Dqb.webApp=" and gets no default
    // b. Since the file exists, no message about opening it appears either.
    qbtest::writeFile(installation.workDir() / "launcher.ini", "-vmargs\n-Dqb.webApp=\n");
    Installation::Launch launch;
    launch.debug = GetParam().value;
    const qbtest::ProcessResult result = installation.run(launch);

    // launch.argv keeps its default, the program name alone, so the output starts directly with
    // the first "Adding Arg" line.
    EXPECT_EQ(result.out, startTrace(exe, {"--launcher.appendVmargs", "-vmargs", "-Dqb.webApp="}));
    EXPECT_EQ(result.err, "");
}

TEST_P(SwitchOn, EmptyCommandLineArgumentIsListed) {
    // An empty file is still a readable one, so it causes no message. The fixed options and the
    // default web application appear although the file names neither.
    qbtest::writeFile(installation.workDir() / "launcher.ini", "");
    Installation::Launch launch;
    launch.argv = {"./launcher", ""};
    launch.debug = GetParam().value;
    const qbtest::ProcessResult result = installation.run(launch);

    // The blank before the first "Adding Arg" is the one written after each argument, here after
    // an empty one. "Adding Arg 4 : " and "4 : " likewise keep their final blank with nothing
    // behind it.
    EXPECT_EQ(result.out, qbtest::lines({
                              "Found command line args: ",
                              " Adding Arg 0 : " + exe,
                              "Adding Arg 1 : --launcher.appendVmargs",
                              "Adding Arg 2 : -vmargs",
                              "Adding Arg 3 : -Dqb.webApp=b",
                              "Adding Arg 4 : ",
                              "Running Command : " + exe,
                              "With args array",
                              "0 : " + exe,
                              "1 : --launcher.appendVmargs",
                              "2 : -vmargs",
                              "3 : -Dqb.webApp=b",
                              "4 : ",
                          }));
}

// Each TEST_P above runs once per value. The "" becomes an optional that holds an empty string,
// not an unset one.
INSTANTIATE_TEST_SUITE_P(Values, SwitchOn,
                         testing::Values(SwitchCase{{"WithValue"}, "1"},
                                         SwitchCase{{"WithEmptyValue"}, ""}),
                         qbtest::CaseName());

// debug stays unset and environment() drops an inherited switch, so the traces are off whatever
// the tester's shell has set. This installation has no launcher.ini, which shows that a missing
// file is reported only with the switch on.
TEST(SwitchOff, SuccessfulStartWritesNothing) {
    const Installation installation;
    Installation::Launch launch;
    launch.argv = {"./launcher", "x", "y"};
    const qbtest::ProcessResult result = installation.run(launch);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    // Silence and status 1 would also fit a launcher that did nothing, so the record is what
    // proves the start.
    ASSERT_TRUE(installation.record());
}

}  // namespace
