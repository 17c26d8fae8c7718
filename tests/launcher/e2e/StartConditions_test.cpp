// Starts without the things the launcher normally has: a readable current directory, or an
// argument vector with a program path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files.h"
#include "Installation.h"

namespace {

TEST(StartConditions, RemovedCurrentDirectoryIsReportedOnOneLine) {
    const Installation installation;
    const std::filesystem::path gone = installation.root() / "x" / "a" / "gone";
    std::filesystem::create_directories(gone);
    Installation::Launch launch;
    launch.executable = "/bin/sh";
    // The "sh" after the script becomes $0, the folder $1 and the launcher $2. The shell enters
    // the folder, removes it and then replaces itself with the launcher, which inherits a current
    // directory that no longer exists. Because of exec, the status and output are the launcher's
    // own.
    launch.argv = {"sh", "-c",          "cd \"$1\" && rmdir \"$1\" && exec \"$2\" x",
                   "sh", gone.string(), (installation.workDir() / "launcher").string()};
    // The order matters: launch is reused and debug is never reset, so the round without the
    // switch has to come first.
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "switch on" : "switch off");
        if (debug) launch.debug = "";
        // The script removes the folder in each round, so it has to be made again before the next
        // start.
        std::filesystem::create_directories(gone);
        const qbtest::ProcessResult result = installation.run(launch);
        EXPECT_EQ(result.err,
                  "Unable to determine the current directory: No such file or directory\n");
        // The argument trace is written before the directory is asked for.
        EXPECT_EQ(result.out, debug ? "Found command line args: \nx " : "");
        EXPECT_EQ(result.status, 1);
        // No left-over process means that the launcher gave up before it forked.
        EXPECT_TRUE(result.orphanStatuses.empty()) << "nothing was started";
        EXPECT_FALSE(installation.record());
    }
}

TEST(StartConditions, EmptyArgumentVectorReadsNoConfigurationAndUsesDefaults) {
    const Installation installation;
    // With no program path the file name would be just ".ini"; it must not be read.
    qbtest::writeFile(installation.workDir() / ".ini", "launcher=/nowhere\n-vmargs\n-Dfrom=ini\n");
    Installation::Launch launch;
    // This replaces the default {"./launcher"}. Recent Linux kernels turn an empty vector into one
    // holding a single empty string, so the expected result has to hold for both forms.
    launch.argv = {};
    const qbtest::ProcessResult result = installation.run(launch);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Had ".ini" been read, /nowhere would have been started, giving a failure message here and no
    // record below.
    EXPECT_EQ(result.err, "");
    const auto record = installation.record();
    ASSERT_TRUE(record);
    const std::string exe = (installation.runtimeDir() / "Quillboard").string();
    // With neither a configuration file nor arguments, these four entries are the shortest list
    // the launcher builds in these tests.
    EXPECT_EQ(record->argv, (std::vector<std::string>{exe, "--launcher.appendVmargs", "-vmargs",
                                                      "-Dqb.webApp=b"}));
}

TEST(StartConditions, EmptyArgumentVectorWithSwitchOnReportsNoFileName) {
    const Installation installation;
    Installation::Launch launch;
    launch.argv = {};
    launch.debug.emplace("1");
    const qbtest::ProcessResult result = installation.run(launch);
    const std::string exe = (installation.runtimeDir() / "Quillboard").string();
    // The blank before the line end is where the file name would stand. There is no "Found command
    // line args" header, as there is no argument to list.
    std::string expected = "Unable to properly open and parse file \n";
    expected += startTrace(exe, {"--launcher.appendVmargs", "-vmargs", "-Dqb.webApp=b"});
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

}  // namespace
