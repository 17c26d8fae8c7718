// The IEEE 1149.1 TAP controller: sixteen states, moved by TMS on each rising edge of TCK.
#pragma once

#include <string_view>

namespace jtag {

enum class TapState {
    TestLogicReset,
    RunTestIdle,
    SelectDrScan,
    CaptureDr,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    Exit2Dr,
    UpdateDr,
    SelectIrScan,
    CaptureIr,
    ShiftIr,
    Exit1Ir,
    PauseIr,
    Exit2Ir,
    UpdateIr,
};

// The state after one rising edge of TCK in `state` with TMS at `tms`.
TapState nextTapState(TapState state, bool tms);

// The state's name as the standard writes it ("Shift-DR"), for messages and test output.
std::string_view tapStateName(TapState state);

}  // namespace jtag
