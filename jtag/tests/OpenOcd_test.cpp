// The real OpenOCD attaching through its remote_bitbang adapter to jtag_fake_target: a JTAG-DP
// with one AHB access port over FakeMemory. Every OpenOCD here runs with its own servers off, so
// no fixed port is taken, and ends by itself or is killed within a safety limit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace jtag {
namespace {

using test_support::ChildProcess;

// The target, started on a free port; the port it printed.
class FakeTarget {
  public:
    FakeTarget() : process_({JTAG_FAKE_TARGET_PATH}) {
        const std::optional<std::string> line = process_.readLine();
        const std::string prefix = "remote_bitbang on 127.0.0.1:";
        if (!line || line->rfind(prefix, 0) != 0) throw std::runtime_error("no port from target");
        port_ = line->substr(prefix.size());
    }
    ~FakeTarget() { process_.signal(SIGTERM); }
    const std::string& port() const { return port_; }
    // The next line the target prints about a client that ended.
    std::optional<std::string> nextClientEnd() { return process_.readLine(); }

  private:
    ChildProcess process_;
    std::string port_;
};

std::vector<std::string> servers() {
    return {"-c", "gdb_port disabled", "-c", "tcl_port disabled", "-c", "telnet_port disabled"};
}

// OpenOCD on the fake target's DAP, with a mem_ap target on its access port, then `commands`.
std::vector<std::string> openocd(const std::string& port,
                                 const std::vector<std::string>& commands) {
    std::vector<std::string> argv{OPENOCD_PATH};
    for (const std::string& s : servers()) argv.push_back(s);
    for (const char* command : {"adapter driver remote_bitbang", "remote_bitbang host 127.0.0.1"}) {
        argv.insert(argv.end(), {"-c", command});
    }
    argv.insert(argv.end(),
                {"-c", "remote_bitbang port " + port, "-c", "transport select jtag", "-c",
                 "jtag newtap fake cpu -irlen 4 -expected-id 0x4ba00477", "-c",
                 "dap create fake.dap -chain-position fake.cpu", "-c",
                 "target create fake.mem mem_ap -dap fake.dap -ap-num 0", "-c", "init"});
    for (const std::string& command : commands) argv.insert(argv.end(), {"-c", command});
    return argv;
}

struct OpenOcdRun {
    int status;
    std::string output;
};

OpenOcdRun run(const std::vector<std::string>& argv) {
    ChildProcess process(argv);
    std::string output = process.readAll();
    return {process.wait(), output};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(OpenOcd, ExaminesTheDapAndItsRomTable) {
    FakeTarget target;
    const OpenOcdRun result = run(openocd(target.port(), {"fake.dap info 0", "shutdown"}));
    EXPECT_EQ(result.status, 0) << result.output;
    for (const char* expected : {
             "tap/device found: 0x4ba00477",
             "AP ID register 0x04770001",
             "Type is MEM-AP AHB3",
             "MEM-AP BASE 0xe00ff003",
             "Valid ROM table present",
             "Component class is 0x1, ROM table",
             "MEMTYPE system memory present on bus",
             "End of ROM table",
         }) {
        EXPECT_TRUE(contains(result.output, expected)) << expected << "\n" << result.output;
    }
    EXPECT_FALSE(contains(result.output, "Error")) << result.output;
    EXPECT_EQ(target.nextClientEnd(), "client quit, 0 bytes skipped, 0 clients refused");
}

struct MemoryCase {
    const char* commands;
    const char* expected;
};

TEST(OpenOcd, ReadsAndWritesMemoryThroughTheAccessPort) {
    const MemoryCase cases[] = {
        {"mww 0x20000000 0x12345678; mdw 0x20000000", "0x20000000: 12345678"},
        {"mww 0x20000000 0x12345678; mdb 0x20000001 2", "0x20000001: 56 34"},
        {"mww 0x20000000 0x12345678; mdh 0x20000002", "0x20000002: 1234"},
        {"mww 0x20000000 0; mwb 0x20000003 0xab; mwh 0x20000000 0xcdef; mdw 0x20000000",
         "0x20000000: ab00cdef"},
        // Eight words across a 1 KB boundary, where OpenOCD writes TAR again.
        {"mww 0x200003f0 0x5a5a5a5a 8; mww 0x200003fc 0x1; mww 0x20000400 0x2; "
         "mdw 0x200003f8 4",
         "0x200003f8: 5a5a5a5a 00000001 00000002 5a5a5a5a"},
        // Memory that answers busy before each access.
        {"mww 0x30000000 0xcafe; mww 0x30000004 0xbeef; mdw 0x30000000 2",
         "0x30000000: 0000cafe 0000beef"},
        // The ROM table's component ID registers.
        {"mdw 0xe00ffff0 4", "0xe00ffff0: 0000000d 00000010 00000005 000000b1"},
        // A fault is reported, its sticky error cleared, and the next access works.
        {"mww 0x20000000 0x600df00d; catch {mdw 0x40000000}; mdw 0x20000000",
         "0x20000000: 600df00d"},
    };
    FakeTarget target;
    for (const MemoryCase& c : cases) {
        const OpenOcdRun result = run(openocd(target.port(), {c.commands, "shutdown"}));
        EXPECT_EQ(result.status, 0) << c.commands << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, c.expected)) << c.commands << "\n" << result.output;
    }
}

TEST(OpenOcd, FaultIsReportedAsAStickyError) {
    FakeTarget target;
    const OpenOcdRun result = run(openocd(target.port(), {"mdw 0x40000000", "shutdown"}));
    EXPECT_NE(result.status, 0);
    EXPECT_TRUE(contains(result.output, "JTAG-DP STICKY ERROR")) << result.output;
    EXPECT_TRUE(contains(result.output, "Failed to read memory at 0x40000000")) << result.output;
}

TEST(OpenOcd, OneKilledMidScanAndOneTooManyLeaveThePortForTheNext) {
    FakeTarget target;
    // Reads memory without end, so it is scanning whenever it is killed.
    ChildProcess busy(openocd(target.port(), {"while 1 {read_memory 0x20000000 32 64}"}));
    ASSERT_TRUE(busy.readUntil("tap/device found"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const OpenOcdRun second = run(openocd(target.port(), {"shutdown"}));
    EXPECT_NE(second.status, 0) << second.output;  // refused while the first is served
    EXPECT_FALSE(contains(second.output, "tap/device found")) << second.output;

    busy.signal(SIGKILL);
    busy.wait();
    EXPECT_EQ(target.nextClientEnd(), "client disconnected, 0 bytes skipped, 1 clients refused");

    const OpenOcdRun next =
        run(openocd(target.port(), {"mww 0x20000000 7; mdw 0x20000000", "shutdown"}));
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(contains(next.output, "0x20000000: 00000007")) << next.output;
}

TEST(OpenOcd, BoardConfigurationReachesTheDapOnTheGivenPort) {
    FakeTarget target;
    std::vector<std::string> argv{OPENOCD_PATH, "-c", "set PULSEBOARD_PORT " + target.port(), "-f",
                                  PULSEBOARD_CFG_PATH};
    for (const std::string& s : servers()) argv.push_back(s);
    argv.insert(argv.end(), {"-c", "init", "-c", "pulseboard.dap info 0", "-c", "shutdown"});
    const OpenOcdRun result = run(argv);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "pulseboard.cpu tap/device found: 0x4ba00477"))
        << result.output;
    EXPECT_TRUE(contains(result.output, "Type is MEM-AP AHB3")) << result.output;
    // The fake target has no Cortex-M core registers, so the core's examination cannot pass.
    EXPECT_TRUE(contains(result.output, "Failed to read memory at 0xe000ed00")) << result.output;
}

}  // namespace
}  // namespace jtag
