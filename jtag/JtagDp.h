// A JTAG-DP's TAP: the IEEE 1149.1 controller, a 4-bit instruction register and the data
// registers its instructions select, driven pin by pin.
//
// Instructions: ABORT (0b1000), DPACC (0b1010), APACC (0b1011), IDCODE (0b1110) and BYPASS
// (0b1111); every other code selects the bypass register, as the standard asks. Capture-IR loads
// 0b0001. IDCODE is 32 bits, BYPASS one bit (captures 0), DPACC, APACC and ABORT 35 bits.
//
// Timing follows the standard: on TCK's rising edge the controller samples TMS and TDI, the
// register of the current state captures or shifts, and the state moves; on the falling edge
// TDO takes the shift register's low bit in Shift-IR and Shift-DR (elsewhere TDO is not driven
// and reads as 1, the level of its pull-up), and Update-IR and Update-DR latch. Asserting TRST
// puts the controller in Test-Logic-Reset at once, which selects IDCODE. SRST is passed on to
// the system reset line, if there is one; it does not touch the TAP or the debug port.
#pragma once

#include <cstdint>

#include "jtag/DebugPort.h"
#include "jtag/JtagPins.h"
#include "jtag/TapController.h"

namespace jtag {

class JtagDp final : public JtagPins {
  public:
    // Instruction codes.
    static constexpr std::uint8_t kAbort = 0b1000;
    static constexpr std::uint8_t kDpAcc = 0b1010;
    static constexpr std::uint8_t kApAcc = 0b1011;
    static constexpr std::uint8_t kIdcode = 0b1110;
    static constexpr std::uint8_t kBypass = 0b1111;
    static constexpr unsigned kIrLength = 4;
    static constexpr std::uint8_t kIrCapture = 0b0001;

    // An ARM-designed JTAG-DP: version 4, part 0xBA00, designer JEP106 bank 4 code 0x3B.
    static constexpr std::uint32_t kDefaultIdcode = 0x4BA00477;

    // `systemReset` may be null: then SRST reaches nothing.
    JtagDp(DebugPort& debugPort, std::uint32_t idcode = kDefaultIdcode,
           SystemResetLine* systemReset = nullptr);

    void drive(bool tck, bool tms, bool tdi) override;
    bool tdo() override { return tdo_; }
    void reset(bool trst, bool srst) override;

    TapState state() const { return state_; }
    std::uint8_t instruction() const { return instruction_; }

  private:
    void risingEdge(bool tms, bool tdi);
    void fallingEdge();
    void captureDr();
    void updateDr();
    void enterTestLogicReset();

    DebugPort& debugPort_;
    std::uint32_t idcode_;
    SystemResetLine* systemReset_;
    TapState state_ = TapState::TestLogicReset;
    std::uint8_t instruction_ = kIdcode;
    std::uint8_t irShift_ = 0;
    std::uint64_t drShift_ = 0;
    unsigned drLength_ = 1;
    bool tck_ = false;
    bool tdo_ = true;
    bool srst_ = false;
};

}  // namespace jtag
