// Semihosting calls on the board's run layer, with a host of the test's own: the BKPT 0xAB
// reaches the host with r0 and r1, the program goes on after it with the answer in r0, an exit
// stops the run, a refusal is a guest error at the BKPT, and without a host the BKPT is what
// the core makes of any breakpoint instruction no debugger takes.
#include "board/run/Semihosting.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace board::testing {
namespace {

class RecordingHost final : public SemihostingHost {
  public:
    SemihostingReply call(std::uint32_t operation, std::uint32_t argument,
                          SemihostingTarget& target) override {
        operations.push_back(operation);
        if (operation == 0x04) {  // SYS_WRITE0
            for (std::uint32_t at = argument;; ++at) {
                const std::uint8_t c = target.read(at, 1)[0];
                if (c == 0) break;
                printed.push_back(static_cast<char>(c));
            }
        }
        if (operation == 0x18) return {0, argument == 0x20026 ? 0 : 1};
        if (operation == 0x20) return {0, static_cast<int>(target.read(argument + 4, 1)[0])};
        if (operation == 0x99) throw BoardError("semihosting operation 0x99 is unknown");
        return {};
    }
    std::vector<std::uint32_t> operations;
    std::string printed;
};

TEST(Semihosting, CallsReachTheHostAndAnExitStopsTheRun) {
    Board board(program("semihosting_exit"));
    RecordingHost host;
    board.setSemihosting(&host);
    EXPECT_EQ(board.runFor(100'000), StopReason::Exited);
    EXPECT_FALSE(board.error()) << board.error()->message;
    EXPECT_EQ(host.operations, (std::vector<std::uint32_t>{0x04, 0x03, 0x05, 0x18}));
    EXPECT_EQ(host.printed, "hello from semihosting");
    EXPECT_EQ(board.exitStatus(), 0);
    EXPECT_EQ(board.read<std::uint32_t>("counter"), 100u);
}

TEST(Semihosting, ExtendedExitGivesTheStatus) {
    Board board(program("semihosting_exit_extended"));
    RecordingHost host;
    board.setSemihosting(&host);
    EXPECT_EQ(board.runFor(100'000), StopReason::Exited);
    EXPECT_EQ(board.exitStatus(), 3);
}

TEST(Semihosting, RefusedCallIsAGuestErrorAtTheBkpt) {
    Board board(program("semihosting_unknown"));
    RecordingHost host;
    board.setSemihosting(&host);
    EXPECT_EQ(board.runFor(100'000), StopReason::Error);
    ASSERT_TRUE(board.error());
    EXPECT_NE(board.error()->message.find("semihosting operation 0x99 is unknown (BKPT 0xAB at 0x"),
              std::string::npos)
        << board.error()->message;
    EXPECT_FALSE(board.exitStatus());
}

TEST(Semihosting, WithoutAHostTheBkptIsABreakpointInstruction) {
    Board board(program("semihosting_exit"));
    EXPECT_EQ(board.runFor(100'000), StopReason::TimeReached);
    ASSERT_TRUE(board.fault());
    EXPECT_NE(board.fault()->fault.cause.find("BKPT"), std::string::npos)
        << board.fault()->fault.cause;
    EXPECT_FALSE(board.exitStatus());
}

}  // namespace
}  // namespace board::testing
