/*
 * Runs real /bin/sh children through ChildProcess and checks what its reads, wait and signal give
 * back. Output and error output arrive as one stream, which each read continues where the last one
 * stopped. The scripts that must outlast a limit use exec, so sleep takes over the shell's process
 * and a signal to the child reaches it directly.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace test_support {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcess, ReadsLinesThenAnUnendedLastLineThenNothing) {
    ChildProcess child({"/bin/sh", "-c", "echo one; echo two >&2; printf three"});
    EXPECT_EQ(child.readLine(), "one");
    EXPECT_EQ(child.readLine(), "two");
    // printf ends without a newline, so this line is completed by the end of output alone.
    EXPECT_EQ(child.readLine(), "three");
    EXPECT_EQ(child.readLine(), std::nullopt);
    EXPECT_EQ(child.wait(), 0);
}

TEST(ChildProcess, ReadUntilReturnsTheOutputUpToTheLineOrNothingAtTheEnd) {
    ChildProcess found({"/bin/sh", "-c", "echo a; echo 'b ready'; echo c"});
    EXPECT_EQ(found.readUntil("ready"), "a\nb ready\n");
    // Only "c" is left, because readUntil consumed the matching line whole, newline included.
    EXPECT_EQ(found.readAll(), "c\n");
    ChildProcess missing({"/bin/sh", "-c", "echo a"});
    EXPECT_EQ(missing.readUntil("ready"), std::nullopt);
}

TEST(ChildProcess, ReadsThatReachTheirLimitThrowWithWhatWasPrinted) {
    ChildProcess child({"/bin/sh", "-c", "echo started; exec sleep 30"});
    try {
        (void)child.readUntil("never", 200ms);
        FAIL() << "readUntil returned at its limit";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("started"), std::string::npos) << error.what();
    }
    // The child is still asleep and holds its output open, so these reads also end by their limit.
    EXPECT_THROW((void)child.readAll(200ms), std::runtime_error);
    EXPECT_THROW((void)child.readLine(200ms), std::runtime_error);
}

TEST(ChildProcess, WaitKillsAChildThatOutlivesItsLimit) {
    ChildProcess child({"/bin/sh", "-c", "exec sleep 30"});
    EXPECT_EQ(child.wait(200ms), -1);  // sleep itself would have exited with 0
    EXPECT_EQ(child.wait(), -1);       // reaped once; the status stays
}

TEST(ChildProcess, ExitStatusAndSignal) {
    ChildProcess exits({"/bin/sh", "-c", "exit 7"});
    EXPECT_EQ(exits.wait(), 7);
    ChildProcess stopped({"/bin/sh", "-c", "echo up; exec sleep 30"});
    // Waiting for "up" makes sure the shell is running its script before the signal is sent.
    ASSERT_EQ(stopped.readLine(), "up");
    stopped.signal(SIGTERM);
    EXPECT_EQ(stopped.wait(), -1);
    stopped.signal(SIGTERM);  // after the reap: nothing to signal, and no error
}

TEST(ChildProcess, PassesTheGivenDescriptorAsThree) {
    // Close-on-exec, as the tests' own descriptors are: the child must get it all the same.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    {
        ChildProcess child({"/bin/sh", "-c", "echo through >&3"}, ends[1]);
        EXPECT_EQ(child.wait(), 0);
    }
    ::close(ends[1]);
    char read[16] = {};
    // "through" and its newline make 8 bytes; reading at most 15 into the zeroed buffer keeps the
    // terminator.
    EXPECT_EQ(::read(ends[0], read, sizeof read - 1), 8);
    EXPECT_STREQ(read, "through\n");
    ::close(ends[0]);
}

}  // namespace
}  // namespace test_support
