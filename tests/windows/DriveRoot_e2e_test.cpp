// The launcher started in a drive's root folder and just below it. Going up stops at the drive's
// root, as `cd ..\..` does, so the runtime is <drive>:\eclipse\Quillboard.exe; and the root's
// default web application, a lone backslash, reaches the runtime as one, with the launcher's own
// arguments apart. The drive is the one QB_TEST_DRIVE names, whose root the tests may fill.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Files.h"
#include "Installation.h"

namespace {

namespace fs = std::filesystem;

struct DriveCase : qbtest::NamedCase {
    std::string workDir;       // below the drive's root
    std::string webApp;        // the default web application as the runtime gets it
    std::string quotedWebApp;  // the same in the command line
};

class DriveRoot : public testing::TestWithParam<DriveCase> {
  protected:
    void SetUp() override {
        const char* drive = std::getenv("QB_TEST_DRIVE");
        if (drive == nullptr || *drive == '\0') {
            GTEST_SKIP() << "QB_TEST_DRIVE names no drive whose root the tests may fill";
        }
        driveRoot = std::string(drive) + "\\";
        emptyDriveRoot();
    }
    void TearDown() override {
        if (!driveRoot.empty()) emptyDriveRoot();
    }

    // Removes what a test makes there. The root itself is not listed: under Wine, listing the
    // root of a drive mapped like this one failed ("No such file or directory") once the
    // folder's content had changed.
    void emptyDriveRoot() const {
        for (const char* made : {"eclipse", "bin", "apps", "a"}) fs::remove_all(driveRoot / made);
    }

    fs::path driveRoot;
};

TEST_P(DriveRoot, StartsTheRuntimeInEclipseAtTheDriveRoot) {
    const Installation installation("launcher.exe", driveRoot);
    installation.installRuntime();
    // A decoy where a drive-relative runtime folder (C:eclipse, from C:\a) would lead.
    qbtest::installExecutable(builtProgramsDir() / "RecordingQuillboard.exe",
                              driveRoot / "a" / "eclipse" / "Quillboard.exe");
    const fs::path workDir = driveRoot / GetParam().workDir;
    fs::create_directories(workDir);
    const ChildProcess::Result result = installation.runLauncherIn(workDir, " own1 own", false);
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record);
    const fs::path runtime = driveRoot / "eclipse" / "Quillboard.exe";
    EXPECT_EQ(record->currentDir, (driveRoot / "eclipse").string());
    EXPECT_EQ(record->commandLine, quoted(runtime) + " --launcher.appendVmargs -vmargs " +
                                       "-Dqb.webApp=" + GetParam().quotedWebApp + " own1 own");
    EXPECT_EQ(record->argv,
              (std::vector<std::string>{runtime.string(), "--launcher.appendVmargs", "-vmargs",
                                        "-Dqb.webApp=" + GetParam().webApp, "own1", "own"}));
}

INSTANTIATE_TEST_SUITE_P(Table, DriveRoot,
                         testing::Values(DriveCase{{"Root"}, "", R"(\)", R"("\\")"},
                                         DriveCase{{"TopLevelFolder"}, "a", "a", R"("a")"},
                                         DriveCase{{"TwoLevelsDown"}, R"(a\b)", "b", R"("b")"}),
                         qbtest::CaseName());

}  // namespace
