// Runs each case of the core table on QEMU's Cortex-M4 model and on the board, and compares the
// results the program recorded. QEMU's run must itself be sound (the program reached
// results_done without an unexpected exception), else the program is at fault, not the board.
#include <gtest/gtest.h>

#include <iostream>

#include "Comparison.h"
#include "CoreCases.h"
#include "ModelRun.h"

namespace core_test {
namespace {

std::filesystem::path programElf(const CoreCase& c) {
    return std::filesystem::path(CORE_TEST_PROGRAMS) / (std::string(c.program) + ".elf");
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

class CoreCaseTest : public ::testing::TestWithParam<CoreCase> {};

TEST_P(CoreCaseTest, BoardMatchesQemu) {
    const CoreCase& c = GetParam();
    const Observation qemu = observe(Model::Qemu, programElf(c));
    ASSERT_TRUE(qemu.reachedDone) << "on QEMU the program " << qemu.stop << "\n" << qemu.log;
    ASSERT_EQ(qemu.unexpected, 0u) << "on QEMU the program took exception " << qemu.unexpected;
    ASSERT_GT(qemu.count, 0u) << "the program recorded nothing";
    ASSERT_LE(qemu.count, kResultSlots) << "the program recorded more than the array holds";

    const Observation board = observe(Model::Board, programElf(c));
    for (const std::string& line : uncomparedValues(c, qemu, board)) std::cout << line << "\n";
    const std::vector<std::string> found = differences(c, qemu, board);
    if (c.boardLacks != nullptr) {
        ASSERT_FALSE(found.empty()) << "the board now runs this case as QEMU does: clear "
                                    << "boardLacks (\"" << c.boardLacks << "\") in its entry";
        GTEST_SKIP() << "the board's core does not model " << c.boardLacks << " yet\n"
                     << joined(found);
    }
    EXPECT_TRUE(found.empty()) << joined(found) << board.log;
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreCaseTest, ::testing::ValuesIn(coreCases()),
                         [](const ::testing::TestParamInfo<CoreCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace core_test
