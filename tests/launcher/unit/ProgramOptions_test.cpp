// The options record: executable path, the fixed leading arguments, the default web application,
// the launcher's own arguments and quoting.
#include "ProgramOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuildOptions.h"
#include "CaseName.h"
#include "TempDir.h"

namespace {

// Passes inputs to the options record and compares the resulting launcher path and argument list.
// The cases go through buildOptions, except the last, which constructs ProgramOptions directly.
// Whole vectors are compared, so order counts: fixed arguments, then those from the configuration
// text, then the default web app unless that text sets one, then the command line.
TEST(ProgramOptions, NoFileNoArgumentsGivesFixedArgumentsAndDefaultWebApp) {
    const BuiltOptions built = buildOptions(OptionsInput{});
    EXPECT_EQ(built.launcher, "/opt/tools/eclipse/Quillboard");
    EXPECT_EQ(built.args,
              (std::vector<std::string>{"--launcher.appendVmargs", "-vmargs", "-Dqb.webApp=demo"}));
}

TEST(ProgramOptions, CommandLineArgumentsFollowTheDefaultWebApp) {
    OptionsInput input;
    input.additionalArgs = {"-Dtrace=1", "-Xmx1g"};
    const BuiltOptions built = buildOptions(input);
    EXPECT_EQ(built.args, withFixedArgs({"-Dqb.webApp=demo", "-Dtrace=1", "-Xmx1g"}));
    EXPECT_EQ(built.err, "");
}

// Blanks, quote characters and an empty string each stay one element: nothing is trimmed, split or
// dropped.
TEST(ProgramOptions, CommandLineArgumentsStayExactlyAsGiven) {
    OptionsInput input;
    input.additionalArgs = {"a b", "\"quoted\"", "", " \t", "x=y=z"};
    EXPECT_EQ(buildOptions(input).args,
              withFixedArgs({"-Dqb.webApp=demo", "a b", "\"quoted\"", "", " \t", "x=y=z"}));
}

// On the command line these words are plain arguments: the launcher keeps its default,
// -Dqb.webApp=cli follows the default demo instead of replacing it, and rel is not made absolute.
TEST(ProgramOptions, CommandLineArgumentsThatLookLikeConfigurationChangeNothing) {
    OptionsInput input;
    input.additionalArgs = {"launcher=/elsewhere", "-vmargs", "-Dqb.webApp=cli",
                            "-Dqb.appInitScript=rel"};
    const BuiltOptions built = buildOptions(input);
    EXPECT_EQ(built.launcher, "/opt/tools/eclipse/Quillboard");
    EXPECT_EQ(built.args, withFixedArgs({"-Dqb.webApp=demo", "launcher=/elsewhere", "-vmargs",
                                         "-Dqb.webApp=cli", "-Dqb.appInitScript=rel"}));
}

struct LauncherPathCase : qbtest::NamedCase {
    std::string runtimeDir;
    std::string executableName;
    std::string expected;
};

class LauncherPath : public testing::TestWithParam<LauncherPathCase> {};

TEST_P(LauncherPath, JoinsRuntimeFolderAndExecutableName) {
    OptionsInput input;
    input.runtimeDir = GetParam().runtimeDir;
    input.executableName = GetParam().executableName;
    EXPECT_EQ(buildOptions(input).launcher, GetParam().expected);
}

// A trailing separator is not doubled, and an empty name adds none, so the folder comes back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherPath,
    testing::Values(
        LauncherPathCase{"PlainFolder", "/opt/tools/eclipse", "Quillboard",
                         "/opt/tools/eclipse/Quillboard"},
        LauncherPathCase{"FolderEndingInSeparator", "/opt/tools/eclipse/", "Quillboard",
                         "/opt/tools/eclipse/Quillboard"},
        LauncherPathCase{"EmptyNameLeavesFolder", "/opt/tools/eclipse", "", "/opt/tools/eclipse"},
        LauncherPathCase{"FolderBelowRoot", "/eclipse", "Quillboard", "/eclipse/Quillboard"}),
    qbtest::CaseName());

// The default web app is the current directory's last component, demo for /opt/tools/apps/demo.
// The root has none, so the slash itself is used instead of an empty value.
TEST(ProgramOptions, RootCurrentDirectoryGivesSlashAsWebApp) {
    OptionsInput input;
    input.currentDir = "/";
    EXPECT_EQ(buildOptions(input).args, withFixedArgs({"-Dqb.webApp=/"}));
}

TEST(ProgramOptions, QuotingWrapsOnlyPathsTheRecordComposes) {
    OptionsInput input;
    input.needQuotes = true;
    // The relative init.js is joined to the current directory while /abs/c.json stays as it is,
    // and both get quotes. The text's own -vmargs is not repeated after the fixed one.
    input.configText =
        "launcher=/opt/alt/Q\n-vmargs\n-Xmx1g\n-Dqb.appInitScript=init.js\n"
        "-Dqb.appConfigFile=/abs/c.json\n";
    // Command-line arguments get no quotes, even one holding a blank.
    input.additionalArgs = {"-Dqb.appProgramFile=cli.out", "a b"};
    const BuiltOptions built = buildOptions(input);
    EXPECT_EQ(built.launcher, "\"/opt/alt/Q\"");
    EXPECT_EQ(built.args,
              withFixedArgs({"-Xmx1g", "-Dqb.appInitScript=\"/opt/tools/apps/demo/init.js\"",
                             "-Dqb.appConfigFile=\"/abs/c.json\"", "-Dqb.webApp=\"demo\"",
                             "-Dqb.appProgramFile=cli.out", "a b"}));
}

// A web app line in the text suppresses the default, so -Dqb.webApp appears once, without quotes.
TEST(ProgramOptions, QuotingLeavesAWebAppLineFromTheFileAlone) {
    OptionsInput input;
    input.needQuotes = true;
    input.configText = "-vmargs\n-Dqb.webApp=mine\n";
    const BuiltOptions built = buildOptions(input);
    EXPECT_EQ(built.launcher, "\"/opt/tools/eclipse/Quillboard\"");
    EXPECT_EQ(built.args, withFixedArgs({"-Dqb.webApp=mine"}));
}

TEST(ProgramOptions, FolderInPlaceOfTheFileCountsAsEmpty) {
    const qbtest::TempDir folder;
    // The path exists but is a folder, so it supplies neither launcher nor arguments and the
    // defaults apply.
    const ProgramOptions options(folder.path().string(), "Quillboard", "/opt/tools/apps/demo",
                                 "/opt/tools/eclipse", false, {"-Xa"});
    EXPECT_EQ(options.GetLauncher(), "/opt/tools/eclipse/Quillboard");
    EXPECT_EQ(options.GetVMArgs(), withFixedArgs({"-Dqb.webApp=demo", "-Xa"}));
}

}  // namespace
