// The debug port's transactions through its scan interface: each scan's capture answers the
// previous request, as DPACC and APACC scans do.
#include "jtag/DebugPort.h"

#include <gtest/gtest.h>

#include "FakeMemory.h"
#include "jtag/AhbAp.h"

namespace jtag {
namespace {

using testing::FakeMemory;

constexpr std::uint8_t kCtrlStatA = 1;  // A[3:2] of the debug port registers
constexpr std::uint8_t kSelectA = 2;
constexpr std::uint8_t kRdBuffA = 3;
constexpr std::uint8_t kTarA = 1;  // A[3:2] of the access port registers in bank 0
constexpr std::uint8_t kDrwA = 3;
constexpr std::uint8_t kIdrA = 3;  // in bank 0xF

ScanRequest dpWrite(std::uint8_t a, std::uint32_t data) {
    return {AccessTarget::DebugPort, a, false, data};
}
ScanRequest dpRead(std::uint8_t a) {
    return {AccessTarget::DebugPort, a, true, 0};
}
ScanRequest apWrite(std::uint8_t a, std::uint32_t data) {
    return {AccessTarget::AccessPort, a, false, data};
}
ScanRequest apRead(std::uint8_t a) {
    return {AccessTarget::AccessPort, a, true, 0};
}

class DebugPortTest : public ::testing::Test {
  protected:
    // One scan: its capture (the previous request's answer), then this request.
    ScanCapture scan(const ScanRequest& request) {
        const ScanCapture captured = debugPort.capture();
        debugPort.update(request);
        return captured;
    }
    // A request and the scan after it (a read of RDBUFF); the second capture.
    ScanCapture answer(const ScanRequest& request) {
        scan(request);
        return scan(dpRead(kRdBuffA));
    }
    void powerUp() {
        scan(dpWrite(kCtrlStatA, DebugPort::kCdbgPwrUpReq | DebugPort::kCsysPwrUpReq));
    }

    FakeMemory memory;
    AhbAp accessPort{memory, FakeMemory::kRomTable};
    DebugPort debugPort{accessPort};
};

struct HandshakeCase {
    std::uint32_t written;
    std::uint32_t readBack;
};

TEST_F(DebugPortTest, EachAckFollowsItsRequest) {
    const HandshakeCase cases[] = {
        {0x00000000, 0x00000000},        {0x10000000, 0x30000000},  // CDBGPWRUPREQ
        {0x40000000, 0xC0000000},                                   // CSYSPWRUPREQ
        {0x50000000, 0xF0000000},                                   // both
        {0x04000000, 0x0C000000},                                   // CDBGRSTREQ
        {0x50000001, 0xF0000001},         // with ORUNDETECT, kept as written
        {0x0FFFFF0D, 0x0CFFFF0D},         // TRNCNT, MASKLANE, TRNMODE kept; ACK, reserved bits not
        {0x10000000 | 0x22, 0x30000000},  // writing the sticky flags clears nothing set
    };
    for (const HandshakeCase& c : cases) {
        scan(dpWrite(kCtrlStatA, c.written));
        scan(dpRead(kCtrlStatA));
        EXPECT_EQ(scan(dpRead(kRdBuffA)).readResult, c.readBack) << std::hex << c.written;
    }
}

TEST_F(DebugPortTest, AccessPortNeedsDebugPower) {
    memory.setRamWord(FakeMemory::kRamBase, 0x12345678);
    scan(apWrite(kTarA, FakeMemory::kRamBase));  // dropped: the port is powered down
    EXPECT_EQ(answer(apRead(kDrwA)).readResult, 0u);
    EXPECT_EQ(debugPort.ctrlStat() & DebugPort::kStickyErr, DebugPort::kStickyErr);
    EXPECT_EQ(memory.accesses(), 0u);
}

TEST_F(DebugPortTest, ReadResultComesWithTheNextScan) {
    powerUp();
    memory.setRamWord(FakeMemory::kRamBase + 8, 0xDEADBEEF);
    scan(apWrite(kTarA, FakeMemory::kRamBase + 8));
    EXPECT_EQ(scan(apRead(kDrwA)).readResult, 0u);
    EXPECT_EQ(scan(dpRead(kRdBuffA)).readResult, 0xDEADBEEFu);
    // RDBUFF starts nothing and leaves the buffer: the same data again, and one memory access.
    EXPECT_EQ(scan(dpRead(kRdBuffA)).readResult, 0xDEADBEEFu);
    EXPECT_EQ(memory.accesses(), 1u);
}

TEST_F(DebugPortTest, SelectChoosesTheBankAndTheAccessPort) {
    powerUp();
    scan(dpWrite(kSelectA, 0x000000F0));  // access port 0, bank 0xF
    EXPECT_EQ(answer(apRead(kIdrA)).readResult, 0x04770001u);
    EXPECT_EQ(answer(dpRead(kSelectA)).readResult, 0x000000F0u);
    scan(dpWrite(kSelectA, 0x010000F0));  // access port 1: there is none, its IDR reads zero
    EXPECT_EQ(answer(apRead(kIdrA)).readResult, 0u);
    EXPECT_EQ(debugPort.ctrlStat() & DebugPort::kStickyFlags, 0u);
}

TEST_F(DebugPortTest, FaultSetsStickyErrorWhichDropsAccessPortRequests) {
    powerUp();
    scan(apWrite(kTarA, 0x40000000));  // nothing there
    EXPECT_EQ(answer(apRead(kDrwA)).ack, Ack::OkFault);
    EXPECT_EQ(debugPort.ctrlStat() & (DebugPort::kStickyErr | DebugPort::kReadOk),
              DebugPort::kStickyErr);
    const std::size_t accessesAtFault = memory.accesses();
    scan(apWrite(kTarA, FakeMemory::kRamBase));
    scan(apWrite(kDrwA, 0x1234));
    EXPECT_EQ(memory.accesses(), accessesAtFault);  // both dropped
    EXPECT_EQ(memory.ramWord(FakeMemory::kRamBase), 0u);
}

struct ClearCase {
    const char* name;
    bool throughAbort;
    std::uint32_t value;
    bool clears;
};

TEST_F(DebugPortTest, StickyErrorClearsByWriteOneOrAbort) {
    const ClearCase cases[] = {
        {"CTRL/STAT with STICKYERR", false, 0x50000000 | DebugPort::kStickyErr, true},
        {"CTRL/STAT without it", false, 0x50000000, false},
        {"ABORT STKERRCLR", true, DebugPort::kStkErrClr, true},
        {"ABORT DAPABORT alone", true, DebugPort::kDapAbort, false},
        {"ABORT ORUNERRCLR alone", true, DebugPort::kOrunErrClr, false},
    };
    for (const ClearCase& c : cases) {
        powerUp();
        scan(apWrite(kTarA, 0x40000000));
        answer(apRead(kDrwA));
        ASSERT_NE(debugPort.ctrlStat() & DebugPort::kStickyErr, 0u) << c.name;
        if (c.throughAbort) {
            debugPort.abort(c.value);
        } else {
            scan(dpWrite(kCtrlStatA, c.value));
        }
        EXPECT_EQ((debugPort.ctrlStat() & DebugPort::kStickyErr) == 0, c.clears) << c.name;
        // Once clear, access port requests are taken again.
        memory.setRamWord(FakeMemory::kRamBase, 0x600DF00D);
        scan(apWrite(kTarA, FakeMemory::kRamBase));
        EXPECT_EQ(answer(apRead(kDrwA)).readResult, c.clears ? 0x600DF00Du : 0u) << c.name;
        debugPort.abort(DebugPort::kStkErrClr);
    }
}

TEST_F(DebugPortTest, BusyMemoryAnswersWaitAndDropsTheRequest) {
    powerUp();
    scan(apWrite(kTarA, FakeMemory::kSlowRamBase));
    scan(apWrite(kDrwA, 0xAB));
    const ScanCapture waited = scan(apWrite(kTarA, FakeMemory::kRamBase));  // dropped
    EXPECT_EQ(waited.ack, Ack::Wait);
    for (unsigned cycle = 0; cycle < FakeMemory::kSlowBusyAnswers; ++cycle) debugPort.clock();
    EXPECT_EQ(scan(dpRead(kRdBuffA)).ack, Ack::OkFault);
    // TAR still points at the slow memory (the dropped write did not happen; no increment).
    EXPECT_EQ(answer(apRead(kTarA)).readResult, FakeMemory::kSlowRamBase);
    EXPECT_EQ(debugPort.ctrlStat() & DebugPort::kStickyFlags, 0u);
}

TEST_F(DebugPortTest, WaitWithOverrunDetectionSetsStickyOverrun) {
    scan(dpWrite(kCtrlStatA, 0x50000000 | DebugPort::kOrunDetect));
    scan(apWrite(kTarA, FakeMemory::kSlowRamBase));
    scan(apWrite(kDrwA, 0xAB));
    EXPECT_EQ(scan(dpRead(kCtrlStatA)).ack, Ack::Wait);
    EXPECT_NE(debugPort.ctrlStat() & DebugPort::kStickyOrun, 0u);
    debugPort.abort(DebugPort::kDapAbort | DebugPort::kOrunErrClr);  // gives the access up
    EXPECT_EQ(scan(dpRead(kCtrlStatA)).ack, Ack::OkFault);
    EXPECT_EQ(debugPort.ctrlStat() & DebugPort::kStickyOrun, 0u);
}

}  // namespace
}  // namespace jtag
