// The real gdb-multiarch against the server and the stand-in target: it accepts the target
// description, shows the FPU and system registers, and its run control works over our packets.
#include <gtest/gtest.h>

#include "debuglink/registers.hpp"
#include "fake_target.hpp"
#include "gdb_runner.hpp"
#include "server_thread.hpp"

namespace debuglink {
namespace {

using testing::FakeTarget;
using testing::gdbCommands;
using testing::runGdb;
using testing::ServerThread;

// Checks both the text gdb prints and the state a session leaves in the target. Each test hands
// the fixture a list of gdb commands, which run as one batch session after the connection is made.
// Every test gets its own target and server, so registers, memory and points do not carry over.
class GdbAgainstFakeTarget : public ::testing::Test {
  protected:
    testing::GdbRun gdb(std::vector<std::string> commands) {
        commands.insert(commands.begin(),
                        "target remote 127.0.0.1:" + std::to_string(server.port()));
        return runGdb(gdbCommands(commands));
    }

    // Declared before the server, which is built on it, so it is constructed first and destroyed
    // last.
    FakeTarget target;
    ServerThread server{target};
};

TEST_F(GdbAgainstFakeTarget, ShowsCoreFpuAndSystemRegisters) {
    target.writeRegister(reg::kD0, 0x400000003F800000u);  // s0 = 1.0, s1 = 2.0
    target.writeRegister(reg::kPrimask, 1);
    target.writeRegister(reg::kControl, 4);  // floating-point context active
    const auto run =
        gdb({"p $s0", "p $s1", "p/x $msp", "p/x $primask", "p/x $control", "p/x $xpsr",
             "p/x $fpscr", "p $s31", "set var $s2 = 2.5", "p $s2", "p/x $d1", "info registers pc"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // "set var" adds nothing to gdb's value history, so $s2 prints as $9. It is the low half of
    // d1, and with s3 still zero d1 reads 0x40200000, the bits of 2.5.
    for (std::string_view wanted : {"$1 = 1\n", "$2 = 2\n", "$3 = 0x20001000\n", "$4 = 0x1\n",
                                    "$5 = 0x4\n", "$6 = 0x1000000\n", "$7 = 0x0\n", "$8 = 0\n",
                                    "$9 = 2.5\n", "$10 = 0x40200000\n", "pc             0x100"}) {
        EXPECT_NE(run.output.find(wanted), std::string::npos) << wanted << "\n" << run.output;
    }
    EXPECT_EQ(target.readRegister(reg::kD0 + 1), 0x40200000u);  // written through the link
}

TEST_F(GdbAgainstFakeTarget, StepsBreaksWatchesAndDetaches) {
    // On the way to 0x10c the instruction at 0x10a raises the counter to 1; the watched pass round
    // the loop then takes it from 1 to 2.
    const auto run = gdb({"stepi", "p/x $pc", "break *0x10c", "continue", "p/x $pc", "delete",
                          "watch *(unsigned int*)0x20000100", "continue",
                          "p *(unsigned int*)0x20000100", "delete", "detach"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    for (std::string_view wanted :
         {"$1 = 0x102\n", "Breakpoint 1, 0x0000010c", "$2 = 0x10c\n",
          "Hardware watchpoint 2: *(unsigned int*)0x20000100", "Old value = 1\nNew value = 2\n",
          "$3 = 2\n", "[Inferior 1 (Remote target) detached]"}) {
        EXPECT_NE(run.output.find(wanted), std::string::npos) << wanted << "\n" << run.output;
    }
    EXPECT_EQ(server.waitForEnds(1).back(), SessionEnd::Detached);
    EXPECT_EQ(target.pointsInserted(), 0u);
}

TEST_F(GdbAgainstFakeTarget, MemoryOutsideTargetIsAnErrorNotACrash) {
    // The address lies outside both 64 KB regions. The failed x prints no $ value, so the sum is
    // $1 and shows the session went on.
    const auto run = gdb({"x/4xw 0x40000000", "p 1+1"});
    EXPECT_NE(run.output.find("Cannot access memory at address 0x40000000"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("$1 = 2"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace debuglink
