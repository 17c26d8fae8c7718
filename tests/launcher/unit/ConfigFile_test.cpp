// The configuration reader, through the options record it fills: file text in, executable path
// and argument list out. Every case uses the current directory /opt/tools/apps/demo, the runtime
// folder /opt/tools/eclipse and the one command-line argument -Dtrace=1.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BuildOptions.h"
#include "CaseName.h"
#include "ConfigLines.h"

namespace {

using namespace std::string_literals;  // "...\0..."s keeps its NUL bytes

// Expected when the file sets no launcher: the runtime folder, a slash and the executable name,
// both taken from the defaults in OptionsInput. Changing either default there means changing this
// string too.
const std::string kDefaultLauncher = "/opt/tools/eclipse/Quillboard";
// Expected after the file's own arguments and before those of the command line; its value equals
// the last component of the current directory, /opt/tools/apps/demo. It is left out when the
// section has a line of its own with the key -Dqb.webApp, even one without a value. This string
// must stay defined above kWorkedExample, which copies it during start-up: objects in one source
// file are initialised in the order of their definitions, so the other way round would copy a
// string that does not exist yet.
const std::string kDefaultWebApp = "-Dqb.webApp=demo";

// An aggregate, filled by position: the case name goes to the base, then come the file text, the
// launcher and the file's arguments. Text and launcher both accept a string literal, so swapping
// them in a case, or reordering the members here, still compiles and only shows up as a wrong
// expectation.
struct ConfigCase : qbtest::NamedCase {
    // std::nullopt means that no file is written, while "" writes an empty one; both are expected
    // to give the defaults. A text with NUL bytes needs the s suffix on its literal: without it,
    // "-vmargs\n-Xa\0junk" would be converted as a C string and end after -Xa, and the case would
    // pass without testing the cut.
    std::optional<std::string> text;
    // Compared character for character, so quotes, inner blanks and ".." have to be written here
    // just as the file has them. It can be empty: a header line "launcher" without an equals sign
    // replaces the default by an empty path.
    std::string launcher;
    // The arguments between "-vmargs" and the command-line argument.
    std::vector<std::string> fromFile;
};

// Holds no state; it only ties the instantiations below to one test body. A new group of cases
// needs its own prefix, and names within a group have to differ, since GoogleTest builds the full
// test name from the prefix, the suite and the case name.
class ConfigFile : public testing::TestWithParam<ConfigCase> {};

// Compares the whole argument list rather than searching it, so an extra, missing or misplaced
// argument fails the case. For WebAppLineReplacesDefault the full expectation is
// "--launcher.appendVmargs", "-vmargs", "-Dqb.webApp=mine", "-Dtrace=1": the line from the file
// stands where the default would have been, and nothing is added after it except the command-line
// argument.
TEST_P(ConfigFile, GivesLauncherAndArguments) {
    OptionsInput input;
    input.configText = GetParam().text;
    // One argument is enough to pin the order: it has to come last, behind the file's lines and
    // the default web application.
    input.additionalArgs = {"-Dtrace=1"};
    const BuiltOptions built = buildOptions(input);

    // The leading "-vmargs" is part of the fixed arguments and does not come from the file's
    // marker. That is why a file without a marker still expects it, and why in
    // SecondVmargsBecomesArgument only the second marker line of the file shows up in fromFile.
    std::vector<std::string> expected = withFixedArgs(GetParam().fromFile);
    expected.push_back("-Dtrace=1");
    EXPECT_EQ(built.launcher, GetParam().launcher);
    EXPECT_EQ(built.args, expected);
    // The debug switch is off in these cases because OptionsInput leaves it so. A missing file and
    // a dropped line must therefore both be silent here; their messages are checked by the
    // diagnostic tests further down.
    EXPECT_EQ(built.out, "");
    EXPECT_EQ(built.err, "");
}

// One file that mixes the main rules. The "notes" line stands before the marker and is ignored.
// -Xmx512m loses its leading blanks, firmware/demo.out is relative and gets /opt/tools/apps/demo/
// in front, and /opt/scripts/init.js is absolute and stays. The empty line adds nothing. In
// "-Dqb.appConfigFile = cfg.json" the blank before the equals sign makes the key a different one,
// so the line passes unchanged and its value is not joined. No line sets the web application, so
// the default follows at the end.
const ConfigCase kWorkedExample{
    "WorkedExample",
    "launcher=/opt/alt/Quillboard\n"
    "notes: this line is ignored\n"
    "-vmargs\n"
    "   -Xmx512m\n"
    "-Dqb.appProgramFile=firmware/demo.out\n"
    "-Dqb.appInitScript=/opt/scripts/init.js\n"
    "\n"
    "-Dqb.appConfigFile = cfg.json\n"
    "-Dlog.level=fine\n",
    "/opt/alt/Quillboard",
    {"-Xmx512m", "-Dqb.appProgramFile=/opt/tools/apps/demo/firmware/demo.out",
     "-Dqb.appInitScript=/opt/scripts/init.js", "-Dqb.appConfigFile = cfg.json", "-Dlog.level=fine",
     kDefaultWebApp}};

// Missing and empty files, and the header with its "launcher" key.
INSTANTIATE_TEST_SUITE_P(
    Header, ConfigFile,
    testing::Values(
        kWorkedExample,
        ConfigCase{"MissingFileGivesDefaults", std::nullopt, kDefaultLauncher, {kDefaultWebApp}},
        ConfigCase{"EmptyFileGivesDefaults", "", kDefaultLauncher, {kDefaultWebApp}},
        ConfigCase{"FileWithoutVmargsStillSetsLauncher",
                   "launcher=/opt/alt/Q\n-Xmx1g\n",
                   "/opt/alt/Q",
                   {kDefaultWebApp}},
        ConfigCase{"LauncherAfterVmargsIsAnArgument",
                   "-vmargs\nlauncher=/opt/alt/Q\n",
                   kDefaultLauncher,
                   {"launcher=/opt/alt/Q", kDefaultWebApp}},
        ConfigCase{"OnlyFirstLauncherCountsAndHeaderAfterItIsDropped",
                   "launcher=/first\nlauncher=/second\n-Xdropped\n-vmargs\n-Xkept\n",
                   "/first",
                   {"-Xkept", kDefaultWebApp}},
        ConfigCase{"LauncherWithoutEqualsGivesEmptyPath",
                   "launcher\n-vmargs\n-Xa\n",
                   "",
                   {"-Xa", kDefaultWebApp}},
        ConfigCase{"BlankBeforeEqualsIsNotTheKeyAndDoesNotEndHeader",
                   "launcher =/ignored\nlauncher=/taken\n-vmargs\n-Xa\n",
                   "/taken",
                   {"-Xa", kDefaultWebApp}},
        ConfigCase{"LauncherValueKeepsBlanksQuotesAndEquals",
                   "  launcher= \"/opt/my app\"=x  \n",
                   " \"/opt/my app\"=x",
                   {kDefaultWebApp}},
        ConfigCase{"LauncherValueIsNotResolved",
                   "launcher=bin/../Quillboard\n",
                   "bin/../Quillboard",
                   {kDefaultWebApp}},
        ConfigCase{"LauncherKeyIsCaseSensitive",
                   "Launcher=/upper\n-vmargs\n",
                   kDefaultLauncher,
                   {kDefaultWebApp}},
        ConfigCase{"HeaderLinesAreIgnoredWebAppIncluded",
                   "# comment\nwhatever=1\n-Dqb.webApp=header\n-Xheader\n-vmargs\n# passed on\n",
                   kDefaultLauncher,
                   {"# passed on", kDefaultWebApp}},
        ConfigCase{"MarkerMustBeTheWholeLine",
                   "-vmargs -Xa\n-vmargs=1\n--vmargs\n-Xb\n",
                   kDefaultLauncher,
                   {kDefaultWebApp}},
        ConfigCase{"TrimmedMarkerCounts",
                   "\t -vmargs \r\n-Xa\n",
                   kDefaultLauncher,
                   {"-Xa", kDefaultWebApp}}),
    qbtest::CaseName());

// Lines of the VM-argument section: trimming, line ends, markers, "=" and the web application.
INSTANTIATE_TEST_SUITE_P(
    Section, ConfigFile,
    testing::Values(
        ConfigCase{"CrLfLinesLoseTheirCarriageReturns",
                   "launcher=/opt/alt/Q\r\n-vmargs\r\n-Xmx1g\r\n-Dqb.appInitScript=init.js\r\n",
                   "/opt/alt/Q",
                   {"-Xmx1g", "-Dqb.appInitScript=/opt/tools/apps/demo/init.js", kDefaultWebApp}},
        ConfigCase{"OuterWhiteSpaceGoesInnerStays",
                   "-vmargs\n \t\v\f-Da = b  c \t\r\n",
                   kDefaultLauncher,
                   {"-Da = b  c", kDefaultWebApp}},
        ConfigCase{"EmptyAndBlankLinesAddNothing",
                   "-vmargs\n\n   \n\t\r\n-Xa\n\n",
                   kDefaultLauncher,
                   {"-Xa", kDefaultWebApp}},
        ConfigCase{"LastLineWithoutLineFeedCounts",
                   "-vmargs\n-Xa\n-Xlast",
                   kDefaultLauncher,
                   {"-Xa", "-Xlast", kDefaultWebApp}},
        ConfigCase{"ByteOrderMarkHidesTheLauncherKey",
                   "\xEF\xBB\xBFlauncher=/bom\n-vmargs\n-Xa\n",
                   kDefaultLauncher,
                   {"-Xa", kDefaultWebApp}},
        ConfigCase{"ByteOrderMarkHidesTheMarker",
                   "\xEF\xBB\xBF-vmargs\n-Xa\n",
                   kDefaultLauncher,
                   {kDefaultWebApp}},
        ConfigCase{"SecondVmargsBecomesArgument",
                   "-vmargs\n-Xa\n-vmargs\n-Xb\n",
                   kDefaultLauncher,
                   {"-Xa", "-vmargs", "-Xb", kDefaultWebApp}},
        ConfigCase{"LoneEqualsIsPassedOn", "-vmargs\n=\n", kDefaultLauncher, {"=", kDefaultWebApp}},
        ConfigCase{"DuplicatesAreKeptInFileOrder",
                   "-vmargs\n-Xa\n-Xb\n-Xa\n",
                   kDefaultLauncher,
                   {"-Xa", "-Xb", "-Xa", kDefaultWebApp}},
        ConfigCase{"LongLinePassesWhole",
                   "-vmargs\n" + std::string(100000, 'x') + "\n",
                   kDefaultLauncher,
                   {std::string(100000, 'x'), kDefaultWebApp}},
        ConfigCase{"WebAppLineReplacesDefault",
                   "-vmargs\n-Dqb.webApp=mine\n",
                   kDefaultLauncher,
                   {"-Dqb.webApp=mine"}},
        ConfigCase{"WebAppWithoutEqualsStillReplacesDefault",
                   "-vmargs\n-Dqb.webApp\n",
                   kDefaultLauncher,
                   {"-Dqb.webApp"}},
        ConfigCase{"TwoWebAppLinesBothPassAndNoDefault",
                   "-vmargs\n-Dqb.webApp=a\n-Xmid\n-Dqb.webApp=b\n",
                   kDefaultLauncher,
                   {"-Dqb.webApp=a", "-Xmid", "-Dqb.webApp=b"}},
        ConfigCase{"WebAppValueIsNotResolved",
                   "-vmargs\n-Dqb.webApp=rel/app\n",
                   kDefaultLauncher,
                   {"-Dqb.webApp=rel/app"}},
        ConfigCase{"WebAppWithBlankBeforeEqualsIsOrdinary",
                   "-vmargs\n-Dqb.webApp =x\n",
                   kDefaultLauncher,
                   {"-Dqb.webApp =x", kDefaultWebApp}}),
    qbtest::CaseName());

// The three path properties.
INSTANTIATE_TEST_SUITE_P(
    PathProperties, ConfigFile,
    testing::Values(ConfigCase{"RelativeValuesJoinTheCurrentDirectory",
                               "-vmargs\n-Dqb.appInitScript=scripts/init.js\n"
                               "-Dqb.appProgramFile=demo.out\n-Dqb.appConfigFile=conf/app.json\n",
                               kDefaultLauncher,
                               {"-Dqb.appInitScript=/opt/tools/apps/demo/scripts/init.js",
                                "-Dqb.appProgramFile=/opt/tools/apps/demo/demo.out",
                                "-Dqb.appConfigFile=/opt/tools/apps/demo/conf/app.json",
                                kDefaultWebApp}},
                    ConfigCase{"AbsoluteValuesStay",
                               "-vmargs\n-Dqb.appInitScript=/s/init.js\n"
                               "-Dqb.appProgramFile=/p/demo.out\n-Dqb.appConfigFile=//c/app.json\n",
                               kDefaultLauncher,
                               {"-Dqb.appInitScript=/s/init.js", "-Dqb.appProgramFile=/p/demo.out",
                                "-Dqb.appConfigFile=//c/app.json", kDefaultWebApp}},
                    ConfigCase{"ValuesAreNotNormalised",
                               "-vmargs\n-Dqb.appInitScript=../x/./y\n-Dqb.appConfigFile=a//b/\n",
                               kDefaultLauncher,
                               {"-Dqb.appInitScript=/opt/tools/apps/demo/../x/./y",
                                "-Dqb.appConfigFile=/opt/tools/apps/demo/a//b/", kDefaultWebApp}},
                    ConfigCase{"MissingOrEmptyValueGivesTheCurrentDirectory",
                               "-vmargs\n-Dqb.appInitScript\n-Dqb.appProgramFile=\n",
                               kDefaultLauncher,
                               {"-Dqb.appInitScript=/opt/tools/apps/demo",
                                "-Dqb.appProgramFile=/opt/tools/apps/demo", kDefaultWebApp}},
                    ConfigCase{"OnlyTheFirstEqualsSplits",
                               "-vmargs\n-Dqb.appConfigFile=a=b\n",
                               kDefaultLauncher,
                               {"-Dqb.appConfigFile=/opt/tools/apps/demo/a=b", kDefaultWebApp}},
                    ConfigCase{"BlankAfterEqualsBelongsToTheValue",
                               "-vmargs\n-Dqb.appProgramFile= x\n",
                               kDefaultLauncher,
                               {"-Dqb.appProgramFile=/opt/tools/apps/demo/ x", kDefaultWebApp}},
                    ConfigCase{"TrailingBackslashesStayWithoutQuoting",
                               "-vmargs\n-Dqb.appConfigFile=a\\\\\n",
                               kDefaultLauncher,
                               {"-Dqb.appConfigFile=/opt/tools/apps/demo/a\\\\", kDefaultWebApp}},
                    ConfigCase{"KeysAreCaseSensitive",
                               "-vmargs\n-Dqb.appinitscript=x\n",
                               kDefaultLauncher,
                               {"-Dqb.appinitscript=x", kDefaultWebApp}},
                    ConfigCase{"InHeaderTheyAreIgnored",
                               "-Dqb.appInitScript=x\n-vmargs\n",
                               kDefaultLauncher,
                               {kDefaultWebApp}}),
    qbtest::CaseName());

// NUL bytes: a line ends its text at the first one, and is then handled like any other line; one
// that is empty then is skipped like an empty line.
INSTANTIATE_TEST_SUITE_P(
    NulBytes, ConfigFile,
    testing::Values(ConfigCase{"NulCutsTheArgument",
                               "-vmargs\n-Xa\0junk\n-Xb\n"s,
                               kDefaultLauncher,
                               {"-Xa", "-Xb", kDefaultWebApp}},
                    ConfigCase{"LineOfNulsIsSkipped",
                               "-vmargs\n\0\n\0\0\0\n-Xb\n"s,
                               kDefaultLauncher,
                               {"-Xb", kDefaultWebApp}},
                    ConfigCase{"LineStartingWithNulIsSkipped",
                               "-vmargs\n\0-Xhidden\n"s,
                               kDefaultLauncher,
                               {kDefaultWebApp}},
                    ConfigCase{"BlanksBeforeTheNulAreTrimmed",
                               "-vmargs\n  -Xa \t\0 -Xb\n"s,
                               kDefaultLauncher,
                               {"-Xa", kDefaultWebApp}},
                    ConfigCase{"NulCutsTheLauncherValue",
                               "launcher=/opt/q\0/junk\n"s,
                               "/opt/q",
                               {kDefaultWebApp}},
                    ConfigCase{"NulAfterTheMarkerLeavesTheMarker",
                               "-vmargs\0x\n-Xa\n"s,
                               kDefaultLauncher,
                               {"-Xa", kDefaultWebApp}},
                    ConfigCase{"NulCutsAPathValue",
                               "-vmargs\n-Dqb.appInitScript=init.js\0.bak\n"s,
                               kDefaultLauncher,
                               {"-Dqb.appInitScript=/opt/tools/apps/demo/init.js", kDefaultWebApp}},
                    ConfigCase{"NulInTheLastLineWithoutLineEnd",
                               "-vmargs\n-Xa\0"s,
                               kDefaultLauncher,
                               {"-Xa", kDefaultWebApp}}),
    qbtest::CaseName());

// Taken from the reader, so the cases below move along if the limit changes. They sit right at the
// edge: kMax characters pass and kMax + 1 are dropped. InnerBlanksCount works for odd limits too:
// two halves rounded down plus "xx" give kMax + 2 for an even limit and kMax + 1 for an odd one.
// In DroppedLauncherLineKeepsTheDefault the key counts as well: "launcher=/" has 10 characters, so
// that line is kMax + 10 long.
const std::size_t kMax = ConfigLines::kMaxLineLength;

// Line length: a line longer than the longest argument a program can get is dropped, and nothing
// else changes; white space around it does not count, nor does what follows a NUL.
INSTANTIATE_TEST_SUITE_P(
    LongLines, ConfigFile,
    testing::Values(
        ConfigCase{"LineOfTheLongestLengthPasses",
                   "-vmargs\n" + std::string(kMax, 'x') + "\n",
                   kDefaultLauncher,
                   {std::string(kMax, 'x'), kDefaultWebApp}},
        ConfigCase{"LongerLineIsDroppedAndTheOthersStay",
                   "-vmargs\n-Xa\n" + std::string(kMax + 1, 'x') + "\n-Xb\n",
                   kDefaultLauncher,
                   {"-Xa", "-Xb", kDefaultWebApp}},
        ConfigCase{"WhiteSpaceAroundDoesNotCount",
                   "-vmargs\n \t" + std::string(kMax, 'x') + std::string(kMax, ' ') + "\r\n",
                   kDefaultLauncher,
                   {std::string(kMax, 'x'), kDefaultWebApp}},
        ConfigCase{"InnerBlanksCount",
                   "-vmargs\n" + std::string(kMax / 2, 'x') + std::string(kMax / 2, ' ') + "xx\n",
                   kDefaultLauncher,
                   {kDefaultWebApp}},
        ConfigCase{"WhatFollowsANulDoesNotCount",
                   "-vmargs\n-Xa\0"s + std::string(kMax + 1, 'y') + "\n",
                   kDefaultLauncher,
                   {"-Xa", kDefaultWebApp}},
        ConfigCase{"LastLineWithoutLineEndIsDropped",
                   "-vmargs\n-Xa\n" + std::string(2 * kMax, 'x'),
                   kDefaultLauncher,
                   {"-Xa", kDefaultWebApp}},
        ConfigCase{"DroppedHeaderLineDoesNotEndTheHeader",
                   std::string(kMax + 1, 'x') + "\nlauncher=/opt/q\n-vmargs\n-Xa\n",
                   "/opt/q",
                   {"-Xa", kDefaultWebApp}},
        ConfigCase{"DroppedLauncherLineKeepsTheDefault",
                   "launcher=/" + std::string(kMax, 'q') + "\n-vmargs\n-Xa\n",
                   kDefaultLauncher,
                   {"-Xa", kDefaultWebApp}},
        ConfigCase{"DroppedMarkerLikeLineIsNoMarker",
                   "-vmargs" + std::string(kMax, ' ') + "x\n-Xa\n",
                   kDefaultLauncher,
                   {kDefaultWebApp}}),
    qbtest::CaseName());

// Diagnostics: only a file that cannot be opened is reported, only with the switch on, and on
// standard output.
struct DiagnosticCase : qbtest::NamedCase {
    // std::nullopt is what makes opening fail here, as no file is written at that path. Any text,
    // even "", creates a file that can be opened.
    std::optional<std::string> text;
    // Value of the debug switch while the record is built.
    bool debug;
    // Whether the message is expected. False demands an empty standard output, not merely one
    // without this message.
    bool reported;
};

// Separate from ConfigFile because these cases vary the switch and expect output, while their
// argument list is the same throughout. The launcher path is not compared here.
class ConfigFileDiagnostics : public testing::TestWithParam<DiagnosticCase> {};

// No command-line arguments are given, so the expected list ends with the default web application.
// That the same list is expected in each case shows that a file that cannot be opened is reported
// without stopping the construction or changing its result.
TEST_P(ConfigFileDiagnostics, ReportsUnopenableFileOnlyWithSwitchOn) {
    OptionsInput input;
    input.configText = GetParam().text;
    input.debug = GetParam().debug;
    const BuiltOptions built = buildOptions(input);
    // The message contains the full path of the configuration file, which lies in a temporary
    // folder and is known only after the run. The expected text is therefore put together here
    // from built.iniFile, and the case holds just a yes or no.
    EXPECT_EQ(built.out, GetParam().reported
                             ? "Unable to properly open and parse file " + built.iniFile + "\n"
                             : "");
    EXPECT_EQ(built.err, "");
    // Holds for the files that do open as well: neither the empty text nor the lone "launcher"
    // line contains a marker, so there is no argument section to read.
    EXPECT_EQ(built.args, withFixedArgs({kDefaultWebApp}));
}

// The two missing-file cases differ only in the switch, so together they show that it alone
// decides about the message. The other two keep the switch on with files that can be opened but
// yield no arguments: an empty file, or a "launcher" line without a value, must not be taken for a
// file that failed to open.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFileDiagnostics,
    testing::Values(DiagnosticCase{"MissingFileSwitchOn", std::nullopt, true, true},
                    DiagnosticCase{"MissingFileSwitchOff", std::nullopt, false, false},
                    DiagnosticCase{"EmptyFileSwitchOn", "", true, false},
                    DiagnosticCase{"HeaderOnlyFileSwitchOn", "launcher\n", true, false}),
    qbtest::CaseName());

// A dropped line is traced with its number, only with the switch on; the lines around it count.
TEST(ConfigFileTooLongLine, IsTracedWithItsNumberWhenTheSwitchIsOn) {
    // Both settings get the same text, so a difference in the output can only come from the
    // switch.
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "switch on" : "switch off");
        OptionsInput input;
        input.configText = "-vmargs\n-Xa\n" + std::string(kMax + 1, 'x') + "\n\n" +
                           std::string(3 * kMax, 'y') + "\n-Xb\n";
        input.debug = debug;
        const BuiltOptions built = buildOptions(input);
        // The message states the limit and not the length of the line, so the same ending fits
        // both dropped lines although one is almost three times as long as the other.
        const std::string tail = ": longer than " + std::to_string(kMax) + " bytes\n";
        // An exact match, so the messages must come in file order, with nothing between them and
        // no complaint about opening the file. The conditional operator binds more weakly than +,
        // so the whole concatenation is the switch-on branch.
        EXPECT_EQ(built.out, debug ? "Skipping line 3 of " + built.iniFile + tail +
                                         "Skipping line 5 of " + built.iniFile + tail
                                   : "");
        EXPECT_EQ(built.err, "");
        // Checked in both rounds: tracing must not change the result, and -Xb shows that reading
        // goes on after a dropped line.
        EXPECT_EQ(built.args, withFixedArgs({"-Xa", "-Xb", kDefaultWebApp}));
    }
}

}  // namespace
