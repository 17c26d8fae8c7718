// Failed starts. On Linux the launcher's own process has already been told the start worked; the
// forked child finds the failure, reports it and ends like a failed launcher. Both processes
// share the output pipes, so each message must appear exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Files.h"
#include "Installation.h"

namespace {

// The text opens with a line break and ends without one. The tests compare the whole of standard
// output with it, so both details count.
const std::string kHint =
    "\nFailed to execute command. Set QBL_DBG_ENABLE env variable to get addtional diagnostics "
    "information";

// One way to spoil an installation. breakIt gets a const Installation because it changes only
// files on disk, not the object. error is the whole of standard error expected afterwards, line
// end included.
struct FailureCase : qbtest::NamedCase {
    std::function<void(const Installation&)> breakIt;
    std::string error;
};

class FailedStart : public testing::TestWithParam<FailureCase> {
  protected:
    // The body runs once the members are built, so breakIt always meets a complete installation
    // and each case differs from a working one by a single defect.
    FailedStart() { GetParam().breakIt(installation); }

    Installation installation;
    std::string exe = (installation.runtimeDir() / "Quillboard").string();
};

TEST_P(FailedStart, SwitchOffChildReportsAndAddsTheHint) {
    Installation::Launch launch;
    launch.argv = {"./launcher", "x"};
    const qbtest::ProcessResult result = installation.run(launch);

    EXPECT_EQ(result.err, GetParam().error);
    EXPECT_EQ(result.out, kHint);
    EXPECT_EQ(result.status, 1);
    // Comparing with a one-element vector checks the number of left-over processes as well as the
    // status: a second child, or none, fails here too.
    EXPECT_EQ(result.orphanStatuses, std::vector<int>{1}) << "the forked child ends with 1 too";
    EXPECT_FALSE(installation.record());
}

TEST_P(FailedStart, SwitchOnChildReportsWithoutHint) {
    Installation::Launch launch;
    launch.argv = {"./launcher", "x"};
    // An empty string still puts QBL_DBG_ENABLE= into the environment, and that counts as switched
    // on. Only an unset optional leaves the variable out.
    launch.debug = "";
    const qbtest::ProcessResult result = installation.run(launch);

    EXPECT_EQ(result.err, GetParam().error);
    // Each argument is followed by a blank and the list has no line end, so the message about the
    // missing configuration file continues on the line of "x ".
    std::string expected =
        "Found command line args: \n"
        "x Unable to properly open and parse file ./launcher.ini\n";
    // The full start trace is expected even in the cases without a runtime folder, so it must be
    // written before the launcher tries to enter that folder. The value b is the last name of the
    // working directory x/a/b.
    expected += startTrace(exe, {"--launcher.appendVmargs", "-vmargs", "-Dqb.webApp=b", "x"});
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.orphanStatuses, std::vector<int>{1});
    EXPECT_FALSE(installation.record());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedStart,
    testing::Values(
        FailureCase{{"NoRuntimeFolder"},
                    [](const Installation& i) { std::filesystem::remove_all(i.runtimeDir()); },
                    "Failed to launch, could not set start directory\n"},
        FailureCase{{"RuntimeFolderIsAFile"},
                    [](const Installation& i) {
                        // The folder has to go first, since a file cannot be written under a name
                        // that a directory still holds.
                        std::filesystem::remove_all(i.runtimeDir());
                        qbtest::writeFile(i.runtimeDir(), "not a folder");
                    },
                    "Failed to launch, could not set start directory\n"},
        FailureCase{
            {"NoExecutable"},
            [](const Installation& i) { std::filesystem::remove(i.runtimeDir() / "Quillboard"); },
            "Failed to launch\n"},
        FailureCase{{"ExecutableWithoutExecuteRight"},
                    [](const Installation& i) {
                        // permissions() replaces the whole mode by default, which leaves 0600.
                        // With no execute bit for anyone, even a test run as root is refused.
                        std::filesystem::permissions(i.runtimeDir() / "Quillboard",
                                                     std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);
                    },
                    "Failed to launch\n"},
        FailureCase{{"ExecutableOfNoKnownFormat"},
                    [](const Installation& i) {
                        // The text has neither a binary header nor a "#!" line, so the kernel
                        // finds no way to run it.
                        qbtest::writeFile(i.runtimeDir() / "Quillboard", "no program here\n");
                    },
                    "Failed to launch\n"}),
    qbtest::CaseName());

}  // namespace
