// The launcher started in "/" or in a top-level folder. Going up from there stops at the root,
// as `cd ../..` does, so the runtime is /eclipse/Quillboard. The test gives the launcher a private
// root directory, so that it can own "/" without touching this machine's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Files.h"
#include "PrivateRoot.h"
#include "Process.h"
#include "RuntimeRecord.h"

namespace {

struct RootCase : qbtest::NamedCase {
    std::string workDir;  // inside the private root
    std::string webApp;   // the current directory's last name, the default web application
};

class StartNearTheRoot : public testing::TestWithParam<RootCase> {
  protected:
    void SetUp() override {
        if (const auto reason = qbtest::PrivateRoot::unavailableReason()) GTEST_SKIP() << *reason;
    }

    // A stand-in runtime at this path inside the root; it records where it was started.
    void installRuntime(const std::string& inside) const {
        qbtest::installExecutable(QB_RECORDER_BINARY, root.outside(inside));
    }

    qbtest::ProcessResult runLauncher() const {
        const std::filesystem::path workDir = GetParam().workDir;
        qbtest::installExecutable(QB_LAUNCHER_BINARY, root.outside(workDir / "launcher"));
        qbtest::ProcessRequest request;
        request.rootDirectory = root.path();
        request.executable = workDir / "launcher";
        request.argv = {"./launcher", "own"};
        request.environment = qbtest::environmentWithout({"QBL_DBG_ENABLE", "QB_RECORD_GATE"});
        request.environment.push_back("QB_RECORD_FILE=/record");
        request.environment.push_back("QBL_DBG_ENABLE=");
        request.workingDirectory = workDir;
        return qbtest::runProcess(request);
    }

    qbtest::PrivateRoot root;
};

TEST_P(StartNearTheRoot, StartsTheRuntimeInEclipseAtTheRoot) {
    installRuntime("/eclipse/Quillboard");
    // Decoys where a runtime folder taken relative to the current directory would lead.
    installRuntime("/eclipse/eclipse/Quillboard");
    installRuntime("/a/eclipse/eclipse/Quillboard");
    const qbtest::ProcessResult result = runLauncher();

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("\nRunning Command : /eclipse/Quillboard\n"), std::string::npos)
        << result.out;
    ASSERT_TRUE(std::filesystem::exists(root.outside("/record"))) << result.out;
    const qbtest::RuntimeRecord record = qbtest::readRuntimeRecord(root.outside("/record"));
    EXPECT_EQ(record.executable, "/eclipse/Quillboard");
    EXPECT_EQ(record.workingDirectory, "/eclipse");
    EXPECT_EQ(record.argv,
              (std::vector<std::string>{"/eclipse/Quillboard", "--launcher.appendVmargs", "-vmargs",
                                        "-Dqb.webApp=" + GetParam().webApp, "own"}));
}

INSTANTIATE_TEST_SUITE_P(Table, StartNearTheRoot,
                         testing::Values(RootCase{{"Root"}, "/", "/"},
                                         RootCase{{"TopLevelFolder"}, "/a", "a"},
                                         RootCase{{"TwoLevelsDown"}, "/a/b", "b"}),
                         qbtest::CaseName());

}  // namespace
