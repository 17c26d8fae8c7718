// Writing the image to the board through OpenOCD in one command line, as docs/firmware.md shows:
// the board's configuration with `reset halt`, `load_image`, `reset run`, run by the real OpenOCD,
// which must not warn about the configuration either.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "JtagRig.h"

namespace monitortest {
namespace {

constexpr std::uint32_t kResetVectorAddress = 0x00000004;

TEST(OpenOcdLoad, TheDocumentedCommandWritesTheImageWithoutWarnings) {
    BoardOnJtag board({});
    const std::string readVector = "echo [format {reset vector %#x} [read_memory " +
                                   std::to_string(kResetVectorAddress) + " 32 1]]";
    // The reset vector spoilt first, so only a load that writes flash can bring it back.
    const std::vector<std::string> commands = {
        "reset halt", "write_memory " + std::to_string(kResetVectorAddress) + " 32 0",
        readVector,   "load_image " PULSETACH_ELF,
        readVector,   "reset run",
        "shutdown"};
    ChildProcess openocd(openocdArguments(board.port(), 0, {}, commands, Config::Core));
    const std::string output = openocd.readAll();
    EXPECT_EQ(openocd.wait(), 0) << output;
    char expected[32];
    std::snprintf(expected, sizeof expected, "reset vector %#x", function("resetISR").begin | 1u);
    const auto spoilt = output.find("reset vector 0\n");
    const auto loaded = output.find(expected);
    ASSERT_NE(spoilt, std::string::npos) << output;
    ASSERT_NE(loaded, std::string::npos) << output;
    EXPECT_LT(spoilt, loaded) << output;
    EXPECT_FALSE(std::regex_search(output, std::regex("^(Warn|Error) ?:", std::regex::multiline)))
        << output;
    // After the reset the board runs the image on: its summary counts the firmware's periods.
    const std::string summary = board.stop();
    EXPECT_TRUE(std::regex_search(summary, std::regex("windows +[1-9][0-9]* period steps")))
        << summary;
}

}  // namespace
}  // namespace monitortest
