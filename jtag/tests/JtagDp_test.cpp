// The TAP and the debug port at the pins: bit sequences worked out by hand from the state
// diagram and the register layouts, first bit first, TDO as sampled before each rising edge.
#include "jtag/JtagDp.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeMemory.h"
#include "PinDriver.h"
#include "jtag/AhbAp.h"
#include "jtag/DebugPort.h"

namespace jtag {
namespace {

using testing::clockBits;

// Any state to Test-Logic-Reset (five TMS highs), then Run-Test/Idle.
constexpr const char* kResetToIdleTms = "111110";
constexpr const char* kResetToIdleTdi = "000000";

// Run-Test/Idle to Shift-IR, four instruction bits (the last with TMS high), Update-IR, idle.
std::string irScanTms() {
    return "1100"
           "0001"
           "10";
}
std::string irScanTdi(const std::string& instructionLsbFirst) {
    return "0000" + instructionLsbFirst + "00";
}

// Run-Test/Idle to Shift-DR, `bits` shifted (the last with TMS high), Update-DR, idle.
std::string drScanTms(std::size_t bits) {
    return "100" + std::string(bits - 1, '0') + "1" + "10";
}
std::string drScanTdi(const std::string& bitsLsbFirst) {
    return "000" + bitsLsbFirst + "00";
}
// What TDO shows around a DR scan's shifted bits: undriven (1) outside Shift-DR.
std::string drScanTdo(const std::string& shiftedOut) {
    return "111" + shiftedOut + "11";
}

class JtagDpTest : public ::testing::Test {
  protected:
    std::string reset() { return clockBits(tap, kResetToIdleTms, kResetToIdleTdi); }
    std::string selectInstruction(const std::string& lsbFirst) {
        return clockBits(tap, irScanTms(), irScanTdi(lsbFirst));
    }
    std::string scanDr(const std::string& lsbFirst) {
        return clockBits(tap, drScanTms(lsbFirst.size()), drScanTdi(lsbFirst));
    }

    testing::FakeMemory memory;
    AhbAp accessPort{memory, testing::FakeMemory::kRomTable};
    DebugPort debugPort{accessPort};
    JtagDp tap{debugPort};
};

TEST_F(JtagDpTest, ResetSelectsIdcodeWhichShiftsOutLsbFirst) {
    const std::string tdo = clockBits(tap, std::string("111110100") + std::string(31, '0') + "110",
                                      std::string(43, '0'));
    EXPECT_EQ(tdo,
              "111111111"
              "11101110001000000000010111010010"
              "11");  // 0x4BA00477
    EXPECT_EQ(tap.state(), TapState::RunTestIdle);
}

TEST_F(JtagDpTest, CaptureIrShiftsOutZeroZeroZeroOne) {
    reset();
    EXPECT_EQ(selectInstruction("1111"),
              "1111"
              "1000"
              "11");
    EXPECT_EQ(tap.instruction(), JtagDp::kBypass);
}

struct InstructionCase {
    const char* name;
    const char* instructionLsbFirst;
    const char* shiftedOut;  // for "10110011" shifted in, with TMS high on the last bit
};

TEST_F(JtagDpTest, EachInstructionSelectsItsRegister) {
    const InstructionCase cases[] = {
        {"BYPASS delays TDI by one bit", "1111", "01011001"},
        {"an unused code is BYPASS", "0000", "01011001"},
        {"another unused code is BYPASS", "1001", "01011001"},
        {"IDCODE", "0111", "11101110"},
        {"DPACC captures OK and no data", "0101", "01000000"},
        {"APACC captures OK and no data", "1101", "01000000"},
        {"ABORT captures zero", "0001", "00000000"},
    };
    for (const InstructionCase& c : cases) {
        reset();
        selectInstruction(c.instructionLsbFirst);
        EXPECT_EQ(scanDr("10110011"), drScanTdo(c.shiftedOut)) << c.name;
    }
}

TEST_F(JtagDpTest, TrstResetsTheTapAtOnce) {
    reset();
    selectInstruction("1111");
    clockBits(tap, "100", "000");  // into Shift-DR of BYPASS
    tap.reset(true, false);
    EXPECT_EQ(tap.state(), TapState::TestLogicReset);
    EXPECT_EQ(tap.instruction(), JtagDp::kIdcode);
}

TEST_F(JtagDpTest, DpaccPowersUpAndReadsCtrlStatBack) {
    reset();
    selectInstruction("0101");  // DPACC
    // Write CTRL/STAT (RnW 0, A[3:2] 01) with CSYSPWRUPREQ and CDBGPWRUPREQ: 0x50000000.
    EXPECT_EQ(scanDr("010"
                     "00000000000000000000000000001010"),
              drScanTdo("010"
                        "00000000000000000000000000000000"));
    // Read CTRL/STAT: OK, and the write left no data.
    EXPECT_EQ(scanDr("110"
                     "00000000000000000000000000000000"),
              drScanTdo("010"
                        "00000000000000000000000000000000"));
    // Read RDBUFF: OK with CTRL/STAT, both ACKs now following their REQs: 0xF0000000.
    EXPECT_EQ(scanDr("111"
                     "00000000000000000000000000000000"),
              drScanTdo("010"
                        "00000000000000000000000000001111"));
}

TEST_F(JtagDpTest, SlowMemoryAnswersWaitUntilTheProbeIdlesLongEnough) {
    reset();
    selectInstruction("0101");  // DPACC: power up
    scanDr(
        "010"
        "00000000000000000000000000001010");
    selectInstruction("1101");  // APACC: TAR (A 01) = 0x30000000, then write DRW (A 11)
    scanDr(
        "010"
        "00000000000000000000000000001100");
    scanDr(
        "011"
        "10000000000000000000000000000000");
    // Straight on, within a few TCK cycles: WAIT (0b001), and this request (read CSW) is dropped.
    const std::string wait = "100" + std::string(32, '0');
    EXPECT_EQ(scanDr("100" + std::string(32, '0')), drScanTdo(wait));
    // Idle in Run-Test/Idle well past the memory's busy answers, then the same scan is taken.
    clockBits(tap, std::string(testing::FakeMemory::kSlowBusyAnswers, '0'),
              std::string(testing::FakeMemory::kSlowBusyAnswers, '0'));
    EXPECT_EQ(scanDr("100" + std::string(32, '0')), drScanTdo("010" + std::string(32, '0')));
    // Read RDBUFF through DPACC: the CSW read's data, 0x03000042 (word size, device enabled).
    selectInstruction("0101");
    EXPECT_EQ(scanDr("111" + std::string(32, '0')), drScanTdo("010"
                                                              "01000010000000000000000011000000"));
}

TEST_F(JtagDpTest, SrstReachesTheSystemResetLine) {
    struct Recorder final : SystemResetLine {
        void setSystemReset(bool asserted) override { changes += asserted ? '1' : '0'; }
        std::string changes;
    } line;
    JtagDp withLine(debugPort, JtagDp::kDefaultIdcode, &line);
    withLine.reset(false, true);
    withLine.reset(false, true);
    withLine.reset(false, false);
    EXPECT_EQ(line.changes, "10");
    EXPECT_EQ(withLine.instruction(), JtagDp::kIdcode);
}

}  // namespace
}  // namespace jtag
