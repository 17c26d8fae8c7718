// Where the launcher looks for its configuration file: its program path as invoked, with ".ini"
// appended, taken relative to the current directory when the path is relative.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files.h"
#include "Installation.h"

namespace {

class ConfigLocation : public testing::Test {
  protected:
    ConfigLocation() {
        // Each candidate file names itself, so the runtime's arguments show which one was read.
        qbtest::writeFile(installation.workDir() / "launcher.ini", "-vmargs\n-Dfrom=workdir\n");
        qbtest::writeFile(bin / "launcher.ini", "-vmargs\n-Dfrom=bin\n");
        installation.installLauncher(bin);
    }

    // The one argument the configuration file contributed, or "" when none.
    std::string configured(const qbtest::ProcessResult& result) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "");
        const auto record = installation.record();
        if (!record) {
            ADD_FAILURE() << "runtime not started";
            return "";
        }
        const std::vector<std::string>& argv = record->argv;
        return argv.size() == 5 ? argv[3] : "";
    }

    Installation installation;
    std::filesystem::path bin = installation.root() / "x" / "bin";
};

TEST_F(ConfigLocation, DotSlashReadsTheFileBesideItInTheCurrentDirectory) {
    EXPECT_EQ(configured(installation.run({})), "-Dfrom=workdir");
}

TEST_F(ConfigLocation, AbsolutePathReadsTheFileBesideTheProgram) {
    Installation::Launch launch;
    launch.executable = bin / "launcher";
    launch.argv = {launch.executable.string()};
    EXPECT_EQ(configured(installation.run(launch)), "-Dfrom=bin");
}

TEST_F(ConfigLocation, ParentRelativePathReadsTheFileBesideTheProgram) {
    Installation::Launch launch;
    launch.executable = bin / "launcher";
    launch.argv = {"../../bin/launcher"};
    EXPECT_EQ(configured(installation.run(launch)), "-Dfrom=bin");
}

TEST_F(ConfigLocation, FoundThroughSearchPathReadsTheFileInTheCurrentDirectory) {
    // The shell finds the launcher on PATH and passes the bare name as argv[0].
    Installation::Launch launch;
    launch.executable = "/bin/sh";
    launch.argv = {"sh", "-c", "exec launcher"};
    launch.extraEnvironment = {"PATH=" + bin.string() + ":/usr/bin:/bin"};
    EXPECT_EQ(configured(installation.run(launch)), "-Dfrom=workdir");
}

}  // namespace
