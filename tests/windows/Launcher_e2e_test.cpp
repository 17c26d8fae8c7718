// The built launcher.exe, run under Wine in a temporary installation, starting the recording
// stand-in runtime. The command lines are spelled out byte for byte, so what the launcher's own
// C runtime splits is fixed by the test and not by the code under test.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Files.h"
#include "Installation.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;  // "...\0..."s keeps its NUL bytes

const std::string kHint =
    "\r\nFailed to execute command. Set QBL_DBG_ENABLE env variable to get addtional diagnostics "
    "information";

// The quoted executable and the three arguments every start without a configuration file has.
std::string fixedCommandLine(const Installation& installation) {
    return quoted(installation.runtimeDir() / "Quillboard.exe") +
           " --launcher.appendVmargs -vmargs -Dqb.webApp=\"demo\"";
}

// argv as the stand-in's C runtime split it, after the executable and the three fixed arguments.
std::vector<std::string> ownArguments(const Installation::Record& record) {
    return {record.argv.begin() + std::min<std::ptrdiff_t>(4, std::ssize(record.argv)),
            record.argv.end()};
}

TEST(WindowsLauncher, CommandLineOfTheExampleStartIsExact) {
    const Installation installation;
    installation.installRuntime();
    const ChildProcess::Result result = installation.runLauncher(" -Dtrace=1 -Xmx1g", false);
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->commandLine, fixedCommandLine(installation) + " -Dtrace=1 -Xmx1g");
    EXPECT_EQ(record->argv,
              (std::vector<std::string>{(installation.runtimeDir() / "Quillboard.exe").string(),
                                        "--launcher.appendVmargs", "-vmargs", "-Dqb.webApp=demo",
                                        "-Dtrace=1", "-Xmx1g"}));
}

TEST(WindowsLauncher, RuntimeStartsInTheRuntimeFolder) {
    const Installation installation;
    installation.installRuntime();
    installation.runLauncher("", false);
    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->currentDir, installation.runtimeDir().string());
    EXPECT_EQ(record->commandLine, fixedCommandLine(installation));
}

struct ArgumentsCase : qbtest::NamedCase {
    std::string commandLineTail;    // what follows the launcher's quoted path
    std::vector<std::string> argv;  // how the C runtime splits it, and so what the runtime gets
};

class OwnArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(OwnArguments, ReachTheRuntimeUnchanged) {
    const Installation installation;
    installation.installRuntime();
    installation.runLauncher(GetParam().commandLineTail, false);
    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(ownArguments(*record), GetParam().argv) << record->commandLine;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnArguments,
    testing::Values(
        ArgumentsCase{"Blanks", R"( "a b" "  two  blanks ")", {"a b", "  two  blanks "}},
        ArgumentsCase{"Tab", " \"a\tb\"", {"a\tb"}},
        ArgumentsCase{"Empty", R"( "" x "")", {"", "x", ""}},
        ArgumentsCase{"Quotes", R"( "say \"hi\"" \"lone)", {"say \"hi\"", "\"lone"}},
        ArgumentsCase{"Backslashes",
                      R"( C:\dir\ "C:\my dir\\" a\\\"b \\server\share)",
                      {"C:\\dir\\", "C:\\my dir\\", "a\\\"b", "\\\\server\\share"}},
        ArgumentsCase{"Wildcard", " *.* ?", {"*.*", "?"}},
        ArgumentsCase{"LooksLikeConfiguration",
                      R"( launcher=x.exe -vmargs "-Dqb.webApp=a b")",
                      {"launcher=x.exe", "-vmargs", "-Dqb.webApp=a b"}}),
    qbtest::CaseName());

// Stands for the folder the launcher is started in, in a case's expected argument.
const std::string kWorkDirMark = "<work>";

struct ComposedCase : qbtest::NamedCase {
    std::string line;      // a configuration line after "-vmargs"
    std::string argument;  // what the runtime's C runtime must give back for it
};

class ComposedValue : public testing::TestWithParam<ComposedCase> {};

// A composed value is quoted; a backslash before its closing quote must not escape that quote,
// or the runtime would take the rest of the command line, own arguments included, as the value.
TEST_P(ComposedValue, ReachesTheRuntimeExactlyAndLeavesTheOwnArgumentsApart) {
    const Installation installation;
    installation.installRuntime();
    installation.writeBesideLauncher("launcher.ini", "-vmargs\r\n" + GetParam().line + "\r\n");
    installation.runLauncher(" own1 own", false);
    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record);
    ASSERT_GE(record->argv.size(), 3u);
    std::string expected = GetParam().argument;
    if (const std::size_t at = expected.find(kWorkDirMark); at != std::string::npos) {
        expected.replace(at, kWorkDirMark.size(), installation.workDir().string());
    }
    EXPECT_EQ(std::vector<std::string>(record->argv.begin() + 3, record->argv.end()),
              (std::vector<std::string>{expected, "-Dqb.webApp=demo", "own1", "own"}))
        << record->commandLine;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComposedValue,
    testing::Values(ComposedCase{"OneTrailingBackslash", R"(-Dqb.appConfigFile=C:\cfg dir\)",
                                 R"(-Dqb.appConfigFile=C:\cfg dir\)"},
                    ComposedCase{"TwoTrailingBackslashes", R"(-Dqb.appProgramFile=C:\x\\)",
                                 R"(-Dqb.appProgramFile=C:\x\\)"},
                    ComposedCase{"RelativeWithTrailingBackslash", R"(-Dqb.appInitScript=sub dir\)",
                                 R"(-Dqb.appInitScript=<work>\sub dir\)"},
                    ComposedCase{"InnerBackslashesOnly", R"(-Dqb.appInitScript=C:\a b\\c)",
                                 R"(-Dqb.appInitScript=C:\a b\\c)"}),
    qbtest::CaseName());

struct LinesCase : qbtest::NamedCase {
    std::string text;
    std::vector<std::string> fromFile;  // the runtime's arguments between -vmargs and the default
};

class ConfigurationLines : public testing::TestWithParam<LinesCase> {};

// A NUL byte went into the command line as it was and cut it there, the launcher's own arguments
// with it; a line longer than any argument can be is dropped.
TEST_P(ConfigurationLines, ReachTheRuntimeAsTheyCan) {
    const Installation installation;
    installation.installRuntime();
    installation.writeBesideLauncher("launcher.ini", GetParam().text);
    installation.runLauncher(" own", false);
    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record);
    ASSERT_GE(record->argv.size(), 3u);
    std::vector<std::string> expected = GetParam().fromFile;
    expected.insert(expected.end(), {"-Dqb.webApp=demo", "own"});
    EXPECT_EQ(std::vector<std::string>(record->argv.begin() + 3, record->argv.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationLines,
    testing::Values(
        LinesCase{{"NulCutsTheArgument"}, "-vmargs\r\n-Xa\0junk\r\n-Xb\r\n"s, {"-Xa", "-Xb"}},
        LinesCase{{"LineOfNulsIsSkipped"}, "-vmargs\r\n\0\0\r\n-Xb\r\n"s, {"-Xb"}},
        LinesCase{{"LongerLineIsDropped"},
                  "-vmargs\r\n-Xa\r\n" + std::string(128 * 1024, 'x') + "\r\n-Xb\r\n",
                  {"-Xa", "-Xb"}}),
    qbtest::CaseName());

struct FolderNameCase : qbtest::NamedCase {
    const char8_t* folder;  // UTF-8, as std::filesystem takes it
};

class NonAsciiFolder : public testing::TestWithParam<FolderNameCase> {};

// The launcher, its .ini and the runtime in a folder whose name lies outside the system's code
// page, started in a folder of that name with that name as its own argument. With the UTF-8 code
// page of its manifest, the launcher's narrow strings hold such names whole: it finds its .ini
// and starts the runtime there, and every path and argument arrives unchanged.
TEST_P(NonAsciiFolder, HoldsTheLauncherItsConfigurationAndTheRuntime) {
    const fs::path name(GetParam().folder);
    const Installation installation("launcher.exe", name);
    installation.installRuntime();
    installation.writeBesideLauncher("launcher.ini",
                                     "-vmargs\r\n-Dfrom=ini\r\n-Dqb.appConfigFile=cfg.json\r\n");
    const fs::path workDir = installation.root() / "apps" / name;
    fs::create_directories(workDir);
    const ChildProcess::Result result =
        installation.runLauncherIn(workDir, " " + name.string(), false);
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record) << "the runtime was not started";
    EXPECT_EQ(record->currentDir, installation.runtimeDir().string());
    EXPECT_EQ(record->argv,
              (std::vector<std::string>{(installation.runtimeDir() / "Quillboard.exe").string(),
                                        "--launcher.appendVmargs", "-vmargs", "-Dfrom=ini",
                                        "-Dqb.appConfigFile=" + (workDir / "cfg.json").string(),
                                        "-Dqb.webApp=" + name.string(), name.string()}));
}

INSTANTIATE_TEST_SUITE_P(Table, NonAsciiFolder,
                         testing::Values(FolderNameCase{{"Latin"}, u8"Müller"},
                                         FolderNameCase{{"Japanese"}, u8"日本"},
                                         FolderNameCase{{"Greek"}, u8"Ωμέγα"}),
                         qbtest::CaseName());

// The system's text for an error code, as the launcher's trace quotes it.
std::string systemText(DWORD code) {
    char buffer[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    return text;
}

struct FailureCase : qbtest::NamedCase {
    // Breaks the installation (which has no runtime to begin with) and returns the runtime
    // executable the launcher will then try to start.
    std::function<fs::path(const Installation&)> breakIt;
    DWORD error;  // what CreateProcessA then reports
};

class FailedStart : public testing::TestWithParam<FailureCase> {
  protected:
    const Installation installation;
    const fs::path executable = GetParam().breakIt(installation);
};

TEST_P(FailedStart, WithTheSwitchOffGivesTheHint) {
    const ChildProcess::Result result = installation.runLauncher(" x", false);
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.out, kHint);
    EXPECT_EQ(result.err, "");
}

// With the switch on there is no hint; the system's reason follows the command trace instead.
TEST_P(FailedStart, WithTheSwitchOnTracesTheSystemsReason) {
    const fs::path iniFile = installation.launcher().parent_path() / "launcher.ini";
    const std::string iniTrace =
        fs::exists(iniFile) ? ""
                            : "Unable to properly open and parse file " + iniFile.string() + "\r\n";
    const ChildProcess::Result result = installation.runLauncher("", true);
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.out, iniTrace + "Running Command: " + quoted(executable) +
                              " --launcher.appendVmargs -vmargs -Dqb.webApp=\"demo\"" +
                              "\r\nCreateProcessA failed, error " +
                              std::to_string(GetParam().error) + ": " +
                              systemText(GetParam().error));
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(systemText(GetParam().error).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedStart,
    testing::Values(
        FailureCase{{"NoRuntime"},
                    [](const Installation& i) { return i.runtimeDir() / "Quillboard.exe"; },
                    ERROR_FILE_NOT_FOUND},
        FailureCase{{"NoRuntimeFolder"},
                    [](const Installation& i) {
                        fs::remove_all(i.runtimeDir());
                        return i.runtimeDir() / "Quillboard.exe";
                    },
                    ERROR_FILE_NOT_FOUND},
        // A runtime elsewhere, named by the configuration file, and no start folder.
        FailureCase{{"NoStartFolder"},
                    [](const Installation& i) {
                        const fs::path elsewhere = i.root() / "elsewhere.exe";
                        qbtest::installExecutable(builtProgramsDir() / "RecordingQuillboard.exe",
                                                  elsewhere);
                        fs::remove_all(i.runtimeDir());
                        i.writeBesideLauncher("launcher.ini", "launcher=" + elsewhere.string());
                        return elsewhere;
                    },
                    ERROR_DIRECTORY},
        FailureCase{{"RuntimeIsNoProgram"},
                    [](const Installation& i) {
                        qbtest::writeFile(i.runtimeDir() / "Quillboard.exe", "no program here");
                        return i.runtimeDir() / "Quillboard.exe";
                    },
                    ERROR_BAD_EXE_FORMAT}),
    qbtest::CaseName());

// The trace of the arguments and the command line are left without a line end, so what follows
// continues on the same line, and the output ends without one.
TEST(WindowsLauncher, DebugTracesKeepTheirOpenLines) {
    const Installation installation;
    installation.installRuntime();
    installation.writeBesideLauncher("launcher.ini", "-vmargs\r\n-Dini=1\r\n");
    const ChildProcess::Result result = installation.runLauncher(" x \"y z\"", true);
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.out,
              "Found command line args: \r\nx y z Running Command: " +
                  quoted(installation.runtimeDir() / "Quillboard.exe") +
                  " --launcher.appendVmargs -vmargs -Dini=1 -Dqb.webApp=\"demo\" x \"y z\"");
    EXPECT_EQ(result.err, "");
    ASSERT_TRUE(installation.waitForRecord());
}

struct IniCase : qbtest::NamedCase {
    std::string launcherName;
    std::string iniName;
    std::vector<std::string> decoys;  // other names a configuration file could be looked for under
};

class ConfigurationBesideTheLauncher : public testing::TestWithParam<IniCase> {};

TEST_P(ConfigurationBesideTheLauncher, IsTheModuleNameWithIniForItsExtension) {
    const Installation installation(GetParam().launcherName);
    installation.installRuntime();
    installation.writeBesideLauncher(GetParam().iniName, "-vmargs\r\n-Dfrom=ini\r\n");
    for (const std::string& decoy : GetParam().decoys) {
        installation.writeBesideLauncher(decoy, "-vmargs\r\n-Dfrom=" + decoy + "\r\n");
    }
    installation.runLauncher(" own", false);
    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record);
    ASSERT_GE(record->argv.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(record->argv.begin() + 3, record->argv.end()),
              (std::vector<std::string>{"-Dfrom=ini", "-Dqb.webApp=demo", "own"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationBesideTheLauncher,
    testing::Values(IniCase{"Plain", "launcher.exe", "launcher.ini", {"launcher.exe.ini"}},
                    IniCase{"SeveralDots",
                            "launcher.beta.exe",
                            "launcher.beta.ini",
                            {"launcher.ini", "launcher.beta.exe.ini"}}),
    qbtest::CaseName());

}  // namespace
