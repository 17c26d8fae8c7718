// The example test firmware on QEMU's Cortex-M4 model with semihosting: it prints a line for each
// of its checks and the count, and exits with the count of failures.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

using test_support::ChildProcess;

const std::vector<std::string> kSelftestLines = {
    "selftest: arithmetic checks",
    "ok 1 - multiply",
    "ok 2 - divide",
    "ok 3 - 64-bit multiply",
    "ok 4 - count leading zeros",
    "ok 5 - floating point",
    "ok 6 - recursion",
    "ok 7 - zeroed variables",
    "selftest: 7 checks, 0 failed",
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Selftest, OnQemuPrintsItsChecksAndExitsWithTheFailures) {
    ChildProcess qemu({QEMU_SYSTEM_ARM_PATH, "-M", "mps2-an386", "-cpu", "cortex-m4", "-nographic",
                       "-monitor", "none", "-serial", "none", "-semihosting", "-kernel",
                       SELFTEST_ELF});
    const std::string output = qemu.readAll();
    EXPECT_EQ(linesOf(output), kSelftestLines) << output;
    EXPECT_EQ(qemu.wait(), 0);
}

}  // namespace
