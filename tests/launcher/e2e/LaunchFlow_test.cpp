// The built launcher started as a real process in a temporary installation: what the runtime
// receives (argument vector, working directory, environment) and what the launcher reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Files.h"
#include "Installation.h"

namespace {

// Every test gets its own installation without a launcher.ini, so a test that needs one writes it
// before the start. exe is built from installation and must stay declared after it.
class LaunchFlow : public testing::Test {
  protected:
    Installation installation;
    std::string exe = (installation.runtimeDir() / "Quillboard").string();
};

TEST_F(LaunchFlow, RuntimeGetsArgumentsUnchangedInItsFolderAndEndsWithStatusOne) {
    Installation::Launch launch;
    // These are values that a shell or a careless join would change: blanks, quotes, a tab, an
    // empty string. The "-vmargs" among them is passed on like the others and gets no special
    // meaning.
    launch.argv = {"./launcher", "a b", "\"quoted\"", "", "it's", "-vmargs", "tab\there", "x=y"};
    const qbtest::ProcessResult result = installation.run(launch);

    // The launcher ends with 1 even when the start worked, so the status alone does not tell
    // success from failure. The record and the orphan's status do.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.orphanStatuses, std::vector<int>{0}) << "the runtime ran and ended";
    const auto record = installation.record();
    ASSERT_TRUE(record);
    // The launcher's own program name is not passed on. Its place is taken by the runtime's path,
    // followed by the two fixed options and the default web application, here b from x/a/b.
    EXPECT_EQ(record->argv, (std::vector<std::string>{exe, "--launcher.appendVmargs", "-vmargs",
                                                      "-Dqb.webApp=b", "a b", "\"quoted\"", "",
                                                      "it's", "-vmargs", "tab\there", "x=y"}));
    EXPECT_EQ(record->workingDirectory, installation.runtimeDir().string());
    // The recorded path comes from /proc/self/exe, where symbolic links are resolved, so this
    // holds only if the temporary root's path contains none.
    EXPECT_EQ(record->executable, exe);
}

TEST_F(LaunchFlow, RuntimeInheritsTheEnvironment) {
    Installation::Launch launch;
    launch.debug = "on";
    installation.run(launch);
    const auto record = installation.record();
    ASSERT_TRUE(record);
    std::vector<std::string> expected = installation.environment();
    expected.push_back("QBL_DBG_ENABLE=on");
    // Whole lists are compared, so the launcher may neither add, drop nor reorder a variable.
    EXPECT_EQ(record->environment, expected);
}

TEST_F(LaunchFlow, ConfigurationArgumentsComeBeforeTheCommandLine) {
    // The file covers several rules at once: the line before "-vmargs" is ignored, carriage
    // returns and leading blanks are stripped, and the empty line yields no argument.
    qbtest::writeFile(installation.workDir() / "launcher.ini",
                      "notes: ignored\r\n"
                      "-vmargs\r\n"
                      "   -Xmx512m\r\n"
                      "-Dqb.appProgramFile=firmware/demo.out\r\n"
                      "-Dqb.appInitScript=/opt/scripts/init.js\r\n"
                      "\r\n"
                      "-Dqb.appConfigFile=../cfg.json\r\n"
                      "-Dqb.webApp=demo app\r\n");
    Installation::Launch launch;
    launch.argv = {"./launcher", "-Dtrace=1"};
    const qbtest::ProcessResult result = installation.run(launch);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    const auto record = installation.record();
    ASSERT_TRUE(record);
    const std::string work = installation.workDir().string();
    // Relative file values get the working directory put in front as plain text, so "../cfg.json"
    // becomes work + "/../cfg.json" with the dots kept. The absolute script path stays as it is.
    // As the file sets -Dqb.webApp itself, no default is added.
    EXPECT_EQ(record->argv,
              (std::vector<std::string>{exe, "--launcher.appendVmargs", "-vmargs", "-Xmx512m",
                                        "-Dqb.appProgramFile=" + work + "/firmware/demo.out",
                                        "-Dqb.appInitScript=/opt/scripts/init.js",
                                        "-Dqb.appConfigFile=" + work + "/../cfg.json",
                                        "-Dqb.webApp=demo app", "-Dtrace=1"}));
}

TEST_F(LaunchFlow, RelativeLauncherValueIsFoundFromTheRuntimeFolder) {
    installation.installRuntime(installation.runtimeDir() / "alt" / "Quillboard");
    // A decoy where a lookup from the launcher's own directory would find it.
    installation.installRuntime(installation.workDir() / "alt" / "Quillboard");
    qbtest::writeFile(installation.workDir() / "launcher.ini",
                      "launcher=alt/Quillboard\n-vmargs\n-Dx=1\n");
    const qbtest::ProcessResult result = installation.run({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    const auto record = installation.record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->executable, (installation.runtimeDir() / "alt" / "Quillboard").string());
    // The first argument is the value as written in the file, not the resolved path. The default
    // web application follows the file's own arguments.
    EXPECT_EQ(record->argv, (std::vector<std::string>{"alt/Quillboard", "--launcher.appendVmargs",
                                                      "-vmargs", "-Dx=1", "-Dqb.webApp=b"}));
    EXPECT_EQ(record->workingDirectory, installation.runtimeDir().string());
}

TEST_F(LaunchFlow, AbsoluteLauncherValueIsUsedAsWritten) {
    const std::filesystem::path other = installation.root() / "other dir" / "Runtime";
    installation.installRuntime(other);
    // The path contains a blank ("other dir"), so the value has to be taken up to the end of the
    // line.
    qbtest::writeFile(installation.workDir() / "launcher.ini", "launcher=" + other.string() + "\n");
    installation.run({});
    const auto record = installation.record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->executable, other.string());
    EXPECT_EQ(record->argv.front(), other.string());
    // The runtime lies elsewhere, yet it still starts in the usual runtime folder.
    EXPECT_EQ(record->workingDirectory, installation.runtimeDir().string());
}

TEST_F(LaunchFlow, LauncherEndsWithoutWaitingForTheRuntime) {
    const std::filesystem::path gate = installation.root() / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    // While this end is open the stand-in blocks; closing it lets the stand-in finish.
    const int writer = open(gate.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Installation::Launch launch;
    launch.extraEnvironment = {"QB_RECORD_GATE=" + gate.string()};
    launch.waitForOrphans = false;
    const qbtest::ProcessResult result = installation.run(launch);

    EXPECT_EQ(result.status, 1);
    const auto record = installation.record();
    ASSERT_TRUE(record);
    EXPECT_TRUE(qbtest::orphanStillRunning(record->processId));
    ASSERT_EQ(close(writer), 0);
    EXPECT_EQ(qbtest::reapOrphans(), std::vector<int>{0});
}

}  // namespace
