// Memory exhaustion while the options record is built. This program links the failing
// allocator, so the record's own allocations fail for real; nothing in the record is stubbed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "BuildOptions.h"
#include "FailingAllocation.h"
#include "Files.h"
#include "ProgramOptions.h"
#include "StreamCapture.h"
#include "TempDir.h"

namespace {

constexpr std::size_t kLarge = 64 * 1024;
const std::string kDefaultWebApp = "-Dqb.webApp=demo";
const std::string kExceptionLine = "Exception: std::bad_alloc\n";

// Builds a record from a configuration file while the given failure rule is armed.
class AllocationFailure : public testing::Test {
  protected:
    template <typename Arm>
    void build(const std::string& configText, const std::vector<std::string>& additionalArgs,
               Arm arm) {
        qbtest::writeFile(iniFile, configText);
        const qbtest::StreamCapture capture(std::cerr);
        {
            const qbtest::FailingAllocation failing = arm();
            try {
                options.emplace(iniFile.string(), "Quillboard", "/opt/tools/apps/demo",
                                "/opt/tools/eclipse", false, additionalArgs);
            } catch (const std::bad_alloc&) {
                escaped = true;
            }
            fired = failing.fired();
        }
        err = capture.text();
    }

    std::vector<std::string> args() const {
        if (!options) return {};
        return options->GetVMArgs();
    }

    qbtest::TempDir folder;
    std::filesystem::path iniFile = folder.path() / "launcher.ini";
    std::optional<ProgramOptions> options;
    bool escaped = false;
    bool fired = false;
    std::string err;
};

bool isProperPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    return part.size() < whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST_F(AllocationFailure, ExceptionWhileReadingKeepsWhatWasAppendedAndNothingAfter) {
    // The list of one argument per line has to grow past kLarge bytes, which fails.
    std::string text = "-vmargs\n";
    std::vector<std::string> fromFile;
    for (int line = 0; line < 4000; ++line) {
        fromFile.push_back("-Xline" + std::to_string(line));
        text += fromFile.back() + "\n";
    }
    build(text, {"-Dtrace=1"}, [] { return qbtest::FailingAllocation::ofAtLeast(kLarge); });

    std::vector<std::string> full = withFixedArgs(fromFile);
    full.push_back(kDefaultWebApp);
    full.push_back("-Dtrace=1");
    ASSERT_TRUE(fired);
    EXPECT_FALSE(escaped);
    EXPECT_EQ(err, kExceptionLine);
    EXPECT_GT(args().size(), 2U);
    EXPECT_TRUE(isProperPrefix(args(), full));
    EXPECT_LT(args().size(), 2 + fromFile.size()) << "the default and the command line follow";
}

TEST_F(AllocationFailure, LineTooLongToHoldIsReportedAndKeepsLinesBefore) {
    // The line is shorter than the longest one kept, but memory for it runs out: like any other
    // exhaustion while reading, that is reported and ends the list.
    build("-vmargs\n-Xa\n" + std::string(kLarge + 100, 'x') + "\n-Xb\n", {"-Dtrace=1"},
          [] { return qbtest::FailingAllocation::ofAtLeast(kLarge); });
    ASSERT_TRUE(fired);
    EXPECT_FALSE(escaped);
    EXPECT_EQ(err, kExceptionLine);
    EXPECT_EQ(args(), withFixedArgs({"-Xa"}));
}

TEST_F(AllocationFailure, ExceptionWhileAppendingArgumentsKeepsThoseBefore) {
    const std::vector<std::string> additionalArgs{"-Xa", std::string(kLarge + 100, 'y'), "-Xc"};
    build("-vmargs\n-Xfile\n", additionalArgs,
          [] { return qbtest::FailingAllocation::ofAtLeast(kLarge); });
    ASSERT_TRUE(fired);
    EXPECT_FALSE(escaped);
    EXPECT_EQ(err, kExceptionLine);
    EXPECT_EQ(args(), withFixedArgs({"-Xfile", kDefaultWebApp, "-Xa"}));
}

// Fails each allocation of the construction in turn. Whatever fails, the record is one of: not
// built at all (a failure before the guarded reading), cut short after a reported exception, or
// complete up to a read failure, with the default and the command line after it.
TEST_F(AllocationFailure, EveryFailedAllocationLeavesAConsistentList) {
    const std::string text = "launcher=/opt/alt/Q\n-vmargs\n-Xa\n-Dqb.appInitScript=init.js\n-Xb\n";
    const std::vector<std::string> fromFile{
        "-Xa", "-Dqb.appInitScript=/opt/tools/apps/demo/init.js", "-Xb"};
    // Longer than the strings' inline buffer, so that copying them allocates.
    const std::vector<std::string> additionalArgs{"-Dtrace.level=verbose", "-Dqb.extra=longer one"};
    std::vector<std::string> full = withFixedArgs(fromFile);
    full.push_back(kDefaultWebApp);
    full.insert(full.end(), additionalArgs.begin(), additionalArgs.end());

    int notBuilt = 0;
    int cutWhileReading = 0;
    int cutWhileAppending = 0;
    for (std::size_t failing = 0;; ++failing) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        options.reset();
        escaped = false;
        build(text, additionalArgs,
              [failing] { return qbtest::FailingAllocation::onlyNumber(failing); });
        if (!fired) {
            EXPECT_EQ(args(), full);
            EXPECT_EQ(err, "");
            break;
        }
        if (escaped) {
            EXPECT_EQ(err, "");
            ++notBuilt;
        } else if (err == kExceptionLine) {
            EXPECT_TRUE(isProperPrefix(args(), full));
            const auto& list = args();
            ++(std::find(list.begin(), list.end(), kDefaultWebApp) == list.end()
                   ? cutWhileReading
                   : cutWhileAppending);
        } else {
            // A read failure: lines so far, then the default and the command line.
            EXPECT_EQ(err, "");
            const std::vector<std::string> list = args();
            const auto tailSize = static_cast<std::ptrdiff_t>(1 + additionalArgs.size());
            ASSERT_GE(list.size(), 2 + 1 + additionalArgs.size());
            const std::vector<std::string> read(list.begin(), list.end() - tailSize);
            const std::vector<std::string> tail(list.end() - tailSize, list.end());
            EXPECT_LE(read.size(), 2 + fromFile.size());
            EXPECT_TRUE(std::equal(read.begin(), read.end(), full.begin()));
            EXPECT_EQ(tail[0], kDefaultWebApp);
            EXPECT_TRUE(std::equal(tail.begin() + 1, tail.end(), additionalArgs.begin()));
        }
    }
    EXPECT_GT(notBuilt, 0);
    EXPECT_GT(cutWhileReading, 0);
    EXPECT_GT(cutWhileAppending, 0);
}

}  // namespace
