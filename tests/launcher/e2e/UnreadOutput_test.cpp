// The launcher's standard output or error is a pipe that nobody reads (`launcher | head -1`
// once head has gone). Writing to it must not end the launcher: the runtime starts whatever
// becomes of the traces and messages, and gets SIGPIPE at its default, not ignored.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Installation.h"

namespace {

struct UnreadCase : qbtest::NamedCase {
    bool outputUnread;
    bool errorUnread;
    std::optional<std::string> debug;  // QBL_DBG_ENABLE
};

Installation::Launch launchFor(const UnreadCase& unread) {
    Installation::Launch launch;
    launch.argv = {"./launcher", "own"};
    launch.debug = unread.debug;
    launch.outputUnread = unread.outputUnread;
    launch.errorUnread = unread.errorUnread;
    return launch;
}

class UnreadOutput : public testing::TestWithParam<UnreadCase> {
  protected:
    Installation installation;
};

TEST_P(UnreadOutput, RuntimeStartsWithTheDefaultSigpipe) {
    const qbtest::ProcessResult result = installation.run(launchFor(GetParam()));

    EXPECT_EQ(result.status, 1) << "a negative status is the signal that ended the launcher";
    EXPECT_EQ(result.orphanStatuses, std::vector<int>{0}) << "the runtime ran and ended";
    const auto record = installation.record();
    ASSERT_TRUE(record) << "the runtime was not started";
    EXPECT_EQ(record->argv, (std::vector<std::string>{
                                (installation.runtimeDir() / "Quillboard").string(),
                                "--launcher.appendVmargs", "-vmargs", "-Dqb.webApp=b", "own"}));
    EXPECT_EQ(record->brokenPipeSignal, "default");
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadOutput,
                         testing::Values(UnreadCase{{"OutputSwitchOn"}, true, false, "1"},
                                         UnreadCase{{"OutputSwitchOff"}, true, false, {}},
                                         UnreadCase{{"ErrorSwitchOn"}, false, true, "1"},
                                         UnreadCase{{"BothSwitchOn"}, true, true, ""},
                                         UnreadCase{{"NeitherSwitchOn"}, false, false, "1"}),
                         qbtest::CaseName());

// A failed start: the forked child writes its message to standard error and, with the switch
// off, the hint to standard output. It too ends like a failed launcher, not by SIGPIPE.
class UnreadOutputFailedStart : public testing::TestWithParam<UnreadCase> {
  protected:
    UnreadOutputFailedStart() { std::filesystem::remove(installation.runtimeDir() / "Quillboard"); }

    Installation installation;
};

TEST_P(UnreadOutputFailedStart, ChildEndsWithStatusOne) {
    const qbtest::ProcessResult result = installation.run(launchFor(GetParam()));

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.orphanStatuses, std::vector<int>{1}) << "the forked child's status";
    EXPECT_FALSE(installation.record());
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadOutputFailedStart,
                         testing::Values(UnreadCase{{"OutputSwitchOff"}, true, false, {}},
                                         UnreadCase{{"ErrorSwitchOff"}, false, true, {}},
                                         UnreadCase{{"BothSwitchOn"}, true, true, "1"}),
                         qbtest::CaseName());

}  // namespace
