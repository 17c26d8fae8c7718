#include "jtag/JtagDp.h"

#include <utility>

namespace jtag {
namespace {

constexpr unsigned kIdcodeLength = 32;
constexpr unsigned kAccessLength = 35;  // DPACC, APACC and ABORT: 32 data bits above 3
constexpr unsigned kAccessDataShift = 3;
constexpr std::uint64_t kAccessRnW = 0x1;
constexpr unsigned kAccessAddressShift = 1;
constexpr std::uint64_t kAccessAddressMask = 0x3;
constexpr std::uint64_t kDataMask = 0xFFFFFFFF;

bool isAccessInstruction(std::uint8_t instruction) {
    return instruction == JtagDp::kDpAcc || instruction == JtagDp::kApAcc;
}

}  // namespace

JtagDp::JtagDp(DebugPort& debugPort, std::uint32_t idcode, SystemResetLine* systemReset)
    : debugPort_(debugPort), idcode_(idcode), systemReset_(systemReset) {}

void JtagDp::drive(bool tck, bool tms, bool tdi) {
    // Work happens only when TCK changes level, so repeating a level with new TMS or TDI values
    // does nothing.
    const bool wasHigh = std::exchange(tck_, tck);
    if (tck && !wasHigh) risingEdge(tms, tdi);
    if (!tck && wasHigh) fallingEdge();
}

// TRST acts on every call that asserts it, whereas SRST is passed on only when it changes; the
// reset line may be null.
void JtagDp::reset(bool trst, bool srst) {
    if (trst) enterTestLogicReset();
    if (srst != srst_) {
        srst_ = srst;
        if (systemReset_ != nullptr) systemReset_->setSystemReset(srst);
    }
}

void JtagDp::risingEdge(bool tms, bool tdi) {
    // Runs before any capture, so an outstanding access that completes on this very edge is
    // answered OK instead of WAIT.
    debugPort_.clock();
    switch (state_) {
        case TapState::CaptureIr:
            irShift_ = kIrCapture;
            break;
        case TapState::ShiftIr:
            irShift_ =
                static_cast<std::uint8_t>((irShift_ >> 1) | (tdi ? 1u << (kIrLength - 1) : 0));
            break;
        case TapState::CaptureDr:
            captureDr();
            break;
        case TapState::ShiftDr:
            // New bits enter at the top of the current register, so after 35 shifts of an access
            // scan the first bit sits in bit 0. With length 1 the register is a one-cycle delay.
            drShift_ = (drShift_ >> 1) | (tdi ? std::uint64_t{1} << (drLength_ - 1) : 0);
            break;
        default:
            break;
    }
    // Must follow the switch: the edge that leaves a shift state still shifts in the last bit.
    state_ = nextTapState(state_, tms);
    if (state_ == TapState::TestLogicReset) enterTestLogicReset();
}

void JtagDp::fallingEdge() {
    switch (state_) {
        // The first falling edge after a capture puts out bit 0 before anything has been shifted.
        case TapState::ShiftIr:
            tdo_ = (irShift_ & 1) != 0;
            break;
        case TapState::ShiftDr:
            tdo_ = (drShift_ & 1) != 0;
            break;
        case TapState::UpdateIr:
            instruction_ = irShift_;
            tdo_ = true;
            break;
        case TapState::UpdateDr:
            updateDr();
            tdo_ = true;
            break;
        default:
            tdo_ = true;
            break;
    }
}

void JtagDp::captureDr() {
    switch (instruction_) {
        case kIdcode:
            drShift_ = idcode_;
            drLength_ = kIdcodeLength;
            break;
        case kDpAcc:
        case kApAcc: {
            const ScanCapture captured = debugPort_.capture();
            // The acknowledgement goes out first: result 1 with OK/FAULT loads 0xA, which is 1 <<
            // 3 | 2.
            drShift_ = (std::uint64_t{captured.readResult} << kAccessDataShift) |
                       static_cast<std::uint64_t>(captured.ack);
            drLength_ = kAccessLength;
            break;
        }
        case kAbort:
            drShift_ = 0;
            drLength_ = kAccessLength;
            break;
        default:  // BYPASS and every code without a register of its own
            drShift_ = 0;
            drLength_ = 1;
            break;
    }
}

// Low bits 0b011 mean a read of address 1, which the debug port turns into register 0x4. ABORT
// uses the data field alone.
void JtagDp::updateDr() {
    const auto data = static_cast<std::uint32_t>((drShift_ >> kAccessDataShift) & kDataMask);
    if (instruction_ == kAbort) {
        debugPort_.abort(data);
        return;
    }
    if (!isAccessInstruction(instruction_)) return;
    debugPort_.update({
        instruction_ == kDpAcc ? AccessTarget::DebugPort : AccessTarget::AccessPort,
        static_cast<std::uint8_t>((drShift_ >> kAccessAddressShift) & kAccessAddressMask),
        (drShift_ & kAccessRnW) != 0,
        data,
    });
}

// Leaves the debug port alone, so sticky flags and an outstanding access outlast a TAP reset.
void JtagDp::enterTestLogicReset() {
    state_ = TapState::TestLogicReset;
    instruction_ = kIdcode;
}

}  // namespace jtag
