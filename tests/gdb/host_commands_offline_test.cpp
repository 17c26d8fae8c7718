// The host commands in gdb-multiarch with only the image loaded and no target: each refuses and
// leaves nothing behind, rather than showing the file's initial zeros as the firmware's values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gdb_runner.hpp"

namespace debuglink {
namespace {

TEST(HostCommandsWithoutTarget, EachRefusesAndWritesNothing) {
    const auto csv = std::filesystem::temp_directory_path() /
                     ("debuglink-" + std::to_string(::getpid()) + "-offline-export.csv");
    struct Case {
        std::string command;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"pulsetach-state", "pulsetach-state"},
        {"pulsetach-export " + csv.string() + " 5999", "pulsetach-export"},
        {"pulsetach-export " + csv.string(), "pulsetach-export"},
        {"pulsetach-pwm 24000", "pulsetach-pwm"},
    };
    for (const Case& c : cases) {
        const testing::GdbRun run = testing::runGdb(
            {PULSETACH_ELF, "-ex", "source " PULSETACH_GDB_SCRIPT, "-ex", c.command});
        EXPECT_NE(run.exitStatus, 0) << c.command << "\n" << run.output;
        EXPECT_NE(run.output.find(c.name + " needs a live target: connect to the board"),
                  std::string::npos)
            << c.command << "\n"
            << run.output;
        // Nothing that looks like data: no state lines, no count of written samples.
        EXPECT_EQ(run.output.find("t = "), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("samples written"), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(csv)) << c.command;
        std::filesystem::remove(csv);
    }
}

}  // namespace
}  // namespace debuglink
