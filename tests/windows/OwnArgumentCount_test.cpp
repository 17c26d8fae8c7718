// Which entries of the list are the launcher's own arguments, also when memory ran out while the
// record was built: only those get quoted for the runtime's C runtime, the rest stay as written.
// This program links the failing allocator, so the record's allocations fail for real.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FailingAllocation.h"
#include "Files.h"
#include "ProgramOptions.h"
#include "StreamCapture.h"
#include "TempDir.h"

namespace {

constexpr std::size_t kLarge = 64 * 1024;
const std::string kExecutable = "Quillboard.exe";

class OwnArgumentCount : public testing::Test {
  protected:
    // Builds the record while requests of kLarge bytes or more fail; returns the command line.
    std::string build(const std::string& configText, const std::vector<std::string>& ownArgs) {
        qbtest::writeFile(iniFile, configText);
        const qbtest::StreamCapture capture(std::cerr);
        {
            const qbtest::FailingAllocation failing = qbtest::FailingAllocation::ofAtLeast(kLarge);
            options.emplace(iniFile.string(), kExecutable, R"(D:\apps\demo)", R"(D:\eclipse)", true,
                            ownArgs);
        }
        err = capture.text();
        return CommandLine::join(options->GetLauncher(), options->GetVMArgs(),
                                 options->GetAdditionalArgCount());
    }

    qbtest::TempDir folder;
    std::filesystem::path iniFile = folder.path() / "launcher.ini";
    std::optional<ProgramOptions> options;
    std::string err;
};

TEST_F(OwnArgumentCount, CompleteRecordCountsEveryOwnArgument) {
    const std::string line = build("-vmargs\n-Dfile=a b\n", {"c d", ""});
    EXPECT_EQ(options->GetAdditionalArgCount(), 2u);
    EXPECT_EQ(line, R"("D:\eclipse\Quillboard.exe" --launcher.appendVmargs -vmargs -Dfile=a b )"
                    R"(-Dqb.webApp="demo" "c d" "")");
    EXPECT_EQ(err, "");
}

TEST_F(OwnArgumentCount, CutShortAmongOwnArgumentsCountsThoseAppended) {
    const std::string line =
        build("-vmargs\n-Dfile=a b\n", {"c d", std::string(kLarge, 'x'), "e f"});
    EXPECT_EQ(options->GetAdditionalArgCount(), 1u);
    EXPECT_EQ(line, R"("D:\eclipse\Quillboard.exe" --launcher.appendVmargs -vmargs -Dfile=a b )"
                    R"(-Dqb.webApp="demo" "c d")");
    EXPECT_EQ(err, "Exception: std::bad_alloc\n");
}

// Cut short in the file (its list of one argument per line grows past kLarge bytes): no own
// argument made it, so none of the file lines at the end is taken for one and quoted.
TEST_F(OwnArgumentCount, CutShortInTheFileCountsNone) {
    std::string text = "-vmargs\n";
    for (int line = 0; line < 4000; ++line) {
        text += "-Xline " + std::to_string(line) + "\n";
    }
    const std::string line = build(text, {"-Xline 3999"});
    EXPECT_EQ(options->GetAdditionalArgCount(), 0u);
    EXPECT_EQ(err, "Exception: std::bad_alloc\n");
    ASSERT_GT(options->GetVMArgs().size(), 2u);
    EXPECT_EQ(line.find('"', line.find(" -vmargs")), std::string::npos) << "nothing quoted";
}

}  // namespace
