#include "jtag/TapController.h"

namespace jtag {

TapState nextTapState(TapState state, bool tms) {
    using enum TapState;
    switch (state) {
        case TestLogicReset:
            return tms ? TestLogicReset : RunTestIdle;
        case RunTestIdle:
            return tms ? SelectDrScan : RunTestIdle;
        case SelectDrScan:
            return tms ? SelectIrScan : CaptureDr;
        case CaptureDr:
            return tms ? Exit1Dr : ShiftDr;
        case ShiftDr:
            return tms ? Exit1Dr : ShiftDr;
        case Exit1Dr:
            return tms ? UpdateDr : PauseDr;
        case PauseDr:
            return tms ? Exit2Dr : PauseDr;
        case Exit2Dr:
            return tms ? UpdateDr : ShiftDr;
        case UpdateDr:
            return tms ? SelectDrScan : RunTestIdle;
        case SelectIrScan:
            return tms ? TestLogicReset : CaptureIr;
        case CaptureIr:
            return tms ? Exit1Ir : ShiftIr;
        case ShiftIr:
            return tms ? Exit1Ir : ShiftIr;
        case Exit1Ir:
            return tms ? UpdateIr : PauseIr;
        case PauseIr:
            return tms ? Exit2Ir : PauseIr;
        case Exit2Ir:
            return tms ? UpdateIr : ShiftIr;
        case UpdateIr:
            return tms ? SelectDrScan : RunTestIdle;
    }
    return TestLogicReset;  // not reached: every state is handled above
}

std::string_view tapStateName(TapState state) {
    using enum TapState;
    switch (state) {
        case TestLogicReset:
            return "Test-Logic-Reset";
        case RunTestIdle:
            return "Run-Test/Idle";
        case SelectDrScan:
            return "Select-DR-Scan";
        case CaptureDr:
            return "Capture-DR";
        case ShiftDr:
            return "Shift-DR";
        case Exit1Dr:
            return "Exit1-DR";
        case PauseDr:
            return "Pause-DR";
        case Exit2Dr:
            return "Exit2-DR";
        case UpdateDr:
            return "Update-DR";
        case SelectIrScan:
            return "Select-IR-Scan";
        case CaptureIr:
            return "Capture-IR";
        case ShiftIr:
            return "Shift-IR";
        case Exit1Ir:
            return "Exit1-IR";
        case PauseIr:
            return "Pause-IR";
        case Exit2Ir:
            return "Exit2-IR";
        case UpdateIr:
            return "Update-IR";
    }
    return "?";
}

}  // namespace jtag
