// The example test firmware on QEMU's Cortex-M4 model with semihosting: it prints a line for each
// of its checks and the count, and exits with the count of failures; on the board, with
// `pulseboard run --semihosting`, it prints the same lines before the summary and exits alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Process.h"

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

TEST(Selftest, OnTheBoardPrintsWhatQemuPrints) {
    ChildProcess qemu({QEMU_SYSTEM_ARM_PATH, "-M", "mps2-an386", "-cpu", "cortex-m4", "-nographic",
                       "-monitor", "none", "-serial", "none", "-semihosting", "-kernel",
                       SELFTEST_ELF});
    const std::vector<std::string> onQemu = linesOf(qemu.readAll());
    ASSERT_EQ(qemu.wait(), 0);
    qbtest::ProcessRequest request;
    request.executable = PULSEBOARD_PATH;
    request.argv = {PULSEBOARD_PATH, "run", "--semihosting", "--seconds", "1", SELFTEST_ELF};
    request.environment = qbtest::environmentWithout({});
    const qbtest::ProcessResult board = qbtest::runProcess(request);
    EXPECT_EQ(board.status, 0) << board.out << board.err;
    // The program's lines come first on standard output, then the summary from "image".
    std::vector<std::string> onBoard = linesOf(board.out);
    const auto summary = std::find_if(onBoard.begin(), onBoard.end(), [](const std::string& line) {
        return line.rfind("image     ", 0) == 0;
    });
    ASSERT_NE(summary, onBoard.end()) << board.out;
    onBoard.erase(summary, onBoard.end());
    EXPECT_EQ(onBoard, onQemu);
    EXPECT_EQ(onBoard, kSelftestLines);
}

}  // namespace
