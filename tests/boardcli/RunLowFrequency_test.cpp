// `pulseboard run` with a pulse train so slow that its next edge lies beyond the last cycle the
// board can count: the edge never comes, and the run ends at its time like any other.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace boardcli {
namespace {

TEST(RunLowFrequency, AnEdgeBeyondTheLastCycleNeverComes) {
    for (const std::vector<std::string>& pulses : {std::vector<std::string>{"--pulse-hz", "1e-13"},
                                                   {"--pulse-profile", "0:1e-300,0.1:1e-300"}}) {
        std::vector<std::string> argv = {PULSEBOARD, "run", "--seconds", "0.5"};
        argv.insert(argv.end(), pulses.begin(), pulses.end());
        argv.push_back(PULSETACH_ELF);
        test_support::ChildProcess board(argv);
        // Well under a second when the edge is never due; a board that spins on it is killed.
        const std::string output = board.readAll(std::chrono::seconds(60));
        EXPECT_EQ(board.wait(std::chrono::seconds(10)), 0) << pulses[1] << "\n" << output;
        EXPECT_NE(output.find("simulated 0.500000 s"), std::string::npos) << output;
        EXPECT_NE(output.find("stopped: time reached"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace boardcli
