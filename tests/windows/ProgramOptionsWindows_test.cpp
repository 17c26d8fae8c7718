// The shared options record and configuration reader in the Windows build: backslashes, drive
// letters, quoting on, CR-LF files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuildOptions.h"
#include "CaseName.h"
#include "ProgramOptions.h"

namespace {

// The Windows start of the examples: current directory D:\tools\apps\demo, quoting on.
OptionsInput windowsInput() {
    OptionsInput input;
    input.executableName = "Quillboard.exe";
    input.currentDir = R"(D:\tools\apps\demo)";
    input.runtimeDir = R"(D:\tools\eclipse)";
    input.needQuotes = true;
    return input;
}

TEST(WindowsOptions, ExampleStartWithoutConfigurationFile) {
    OptionsInput input = windowsInput();
    input.additionalArgs = {"-Dtrace=1", "-Xmx1g"};
    const BuiltOptions built = buildOptions(input);
    EXPECT_EQ(built.launcher, R"("D:\tools\eclipse\Quillboard.exe")");
    EXPECT_EQ(built.args, withFixedArgs({R"(-Dqb.webApp="demo")", "-Dtrace=1", "-Xmx1g"}));
}

// The configuration file of the worked example, in its Windows form and with CR-LF line ends.
TEST(WindowsOptions, ExampleConfigurationFile) {
    OptionsInput input = windowsInput();
    input.configText =
        "launcher=D:\\alt\\Quillboard.exe\r\n"
        "notes: this line is ignored\r\n"
        "-vmargs\r\n"
        "   -Xmx512m\r\n"
        "-Dqb.appProgramFile=firmware/demo.out\r\n"
        "-Dqb.appInitScript=D:\\scripts\\init.js\r\n"
        "\r\n"
        "-Dqb.appConfigFile = cfg.json\r\n"
        "-Dlog.level=fine\r\n";
    input.additionalArgs = {"-Dtrace=1"};
    const BuiltOptions built = buildOptions(input);
    EXPECT_EQ(built.launcher, R"("D:\alt\Quillboard.exe")");
    EXPECT_EQ(built.args,
              withFixedArgs(
                  {"-Xmx512m", R"(-Dqb.appProgramFile="D:\tools\apps\demo\firmware/demo.out")",
                   R"(-Dqb.appInitScript="D:\scripts\init.js")", "-Dqb.appConfigFile = cfg.json",
                   "-Dlog.level=fine", R"(-Dqb.webApp="demo")", "-Dtrace=1"}));
}

struct PathCase : qbtest::NamedCase {
    std::string value;
    std::string resolved;
};

class WindowsPathProperty : public testing::TestWithParam<PathCase> {};

// Absolute means a root name (drive or share) and a root directory; everything else is joined to
// the current directory as written, without normalising.
TEST_P(WindowsPathProperty, ResolvesAgainstTheCurrentDirectoryAndIsQuoted) {
    for (const std::string key :
         {"-Dqb.appInitScript", "-Dqb.appConfigFile", "-Dqb.appProgramFile"}) {
        OptionsInput input = windowsInput();
        input.configText = "-vmargs\r\n" + key + "=" + GetParam().value + "\r\n";
        EXPECT_EQ(buildOptions(input).args, withFixedArgs({key + "=\"" + GetParam().resolved + "\"",
                                                           R"(-Dqb.webApp="demo")"}))
            << key;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsPathProperty,
    testing::Values(
        PathCase{"DriveAndBackslash", R"(E:\scripts\init.js)", R"(E:\scripts\init.js)"},
        PathCase{"DriveAndSlash", "E:/scripts/init.js", "E:/scripts/init.js"},
        PathCase{"Share", R"(\\server\share\init.js)", R"(\\server\share\init.js)"},
        PathCase{"BackslashWithoutDrive", R"(\scripts\init.js)",
                 R"(D:\tools\apps\demo\scripts\init.js)"},
        PathCase{"SlashWithoutDrive", "/scripts/init.js", R"(D:\tools\apps\demo/scripts/init.js)"},
        PathCase{"DriveWithoutRoot", R"(E:init.js)", R"(D:\tools\apps\demo\E:init.js)"},
        PathCase{"Relative", R"(..\cfg\.\x.json)", R"(D:\tools\apps\demo\..\cfg\.\x.json)"},
        PathCase{"Empty", "", R"(D:\tools\apps\demo)"}),
    qbtest::CaseName());

TEST(WindowsOptions, CurrentDirectoryEndingInASeparatorGetsNoSecondOne) {
    OptionsInput input = windowsInput();
    input.currentDir = R"(D:\tools\)";
    input.configText = "-vmargs\n-Dqb.appInitScript=init.js\n";
    EXPECT_EQ(buildOptions(input).args[2], R"(-Dqb.appInitScript="D:\tools\init.js")");
}

struct LauncherCase : qbtest::NamedCase {
    std::string runtimeDir;
    std::string launcher;
};

class WindowsExecutablePath : public testing::TestWithParam<LauncherCase> {};

TEST_P(WindowsExecutablePath, IsJoinedAndQuoted) {
    OptionsInput input = windowsInput();
    input.runtimeDir = GetParam().runtimeDir;
    EXPECT_EQ(buildOptions(input).launcher, GetParam().launcher);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsExecutablePath,
    testing::Values(LauncherCase{"Folder", R"(D:\Q\eclipse)", R"("D:\Q\eclipse\Quillboard.exe")"},
                    LauncherCase{"EndsInBackslash", R"(D:\Q\)", R"("D:\Q\Quillboard.exe")"},
                    LauncherCase{"EndsInColon", "D:", R"("D:Quillboard.exe")"},
                    LauncherCase{"WithBlanks", R"(C:\Program Files\Q)",
                                 R"("C:\Program Files\Q\Quillboard.exe")"}),
    qbtest::CaseName());

// Only what the record composes is quoted: the fixed arguments, file lines and the launcher's own
// arguments are left as they are, and a web application named in the file is not quoted either.
TEST(WindowsOptions, OnlyComposedValuesAreQuoted) {
    OptionsInput input = windowsInput();
    input.configText = "-vmargs\r\n-Dqb.webApp=my app\r\n-Dother=a b\r\n";
    input.additionalArgs = {"c d", ""};
    EXPECT_EQ(buildOptions(input).args,
              withFixedArgs({"-Dqb.webApp=my app", "-Dother=a b", "c d", ""}));
}

TEST(WindowsOptions, LauncherKeyIsTakenAsWritten) {
    OptionsInput input = windowsInput();
    input.configText = "launcher=\"D:\\alt dir\\Q.exe\"\r\n";
    EXPECT_EQ(buildOptions(input).launcher, "\"\"D:\\alt dir\\Q.exe\"\"");
}

// The program name knows no backslash escapes, so the executable path is never doubled.
TEST(WindowsOptions, LauncherEndingInABackslashIsWrappedAsItIs) {
    OptionsInput input = windowsInput();
    input.configText = "launcher=D:\\alt\\\r\n";
    EXPECT_EQ(buildOptions(input).launcher, R"("D:\alt\")");
}

// The root's filename is its root directory, a lone backslash; quoted, it is doubled so that
// the closing quote stays a quote.
TEST(WindowsOptions, DefaultWebAppOfADriveRoot) {
    OptionsInput input = windowsInput();
    input.currentDir = R"(D:\)";
    EXPECT_EQ(buildOptions(input).args, withFixedArgs({R"(-Dqb.webApp="\\")"}));
}

struct QuotedValueCase : qbtest::NamedCase {
    std::string line;      // the configuration line after "-vmargs"
    std::string argument;  // what the record puts into the list for it
};

class WindowsQuotedValue : public testing::TestWithParam<QuotedValueCase> {};

// The C runtime reads 2n backslashes before a quote as n: only the run before the closing quote
// is doubled, every other backslash stays as it is.
TEST_P(WindowsQuotedValue, DoublesOnlyTheBackslashesBeforeTheClosingQuote) {
    OptionsInput input = windowsInput();
    input.configText = "-vmargs\r\n" + GetParam().line + "\r\n";
    EXPECT_EQ(buildOptions(input).args,
              withFixedArgs({GetParam().argument, R"(-Dqb.webApp="demo")"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsQuotedValue,
    testing::Values(QuotedValueCase{"OneTrailing", R"(-Dqb.appConfigFile=C:\cfg dir\)",
                                    R"(-Dqb.appConfigFile="C:\cfg dir\\")"},
                    QuotedValueCase{"TwoTrailing", R"(-Dqb.appProgramFile=C:\x\\)",
                                    R"(-Dqb.appProgramFile="C:\x\\\\")"},
                    QuotedValueCase{"RelativeTrailing", R"(-Dqb.appInitScript=sub\)",
                                    R"(-Dqb.appInitScript="D:\tools\apps\demo\sub\\")"},
                    QuotedValueCase{"InnerOnly", R"(-Dqb.appInitScript=C:\a\\b\c)",
                                    R"(-Dqb.appInitScript="C:\a\\b\c")"},
                    QuotedValueCase{"TrailingSlashIsNoBackslash", "-Dqb.appInitScript=C:/a/",
                                    R"(-Dqb.appInitScript="C:/a/")"}),
    qbtest::CaseName());

// What the launcher passes when its module file name could not be read in full.
TEST(WindowsOptions, EmptyConfigurationPathReadsNothing) {
    const ProgramOptions options("", "Quillboard.exe", R"(D:\tools\apps\demo)",
                                 R"(D:\tools\eclipse)", true, {"own"});
    EXPECT_EQ(options.GetLauncher(), R"("D:\tools\eclipse\Quillboard.exe")");
    EXPECT_EQ(options.GetVMArgs(), withFixedArgs({R"(-Dqb.webApp="demo")", "own"}));
}

}  // namespace
