#include "jtag/TapController.h"

#include <gtest/gtest.h>

#include <array>

namespace jtag {
namespace {

using enum TapState;

// One row of the diagram: where a rising TCK edge leads from a state for either TMS level.
struct Transition {
    TapState from;
    TapState onTmsLow;
    TapState onTmsHigh;
};

// The state diagram of IEEE 1149.1, one row per state.
constexpr std::array<Transition, 16> kDiagram{{
    {TestLogicReset, RunTestIdle, TestLogicReset},
    {RunTestIdle, RunTestIdle, SelectDrScan},
    {SelectDrScan, CaptureDr, SelectIrScan},
    {CaptureDr, ShiftDr, Exit1Dr},
    {ShiftDr, ShiftDr, Exit1Dr},
    {Exit1Dr, PauseDr, UpdateDr},
    {PauseDr, PauseDr, Exit2Dr},
    {Exit2Dr, ShiftDr, UpdateDr},
    {UpdateDr, RunTestIdle, SelectDrScan},
    {SelectIrScan, CaptureIr, TestLogicReset},
    {CaptureIr, ShiftIr, Exit1Ir},
    {ShiftIr, ShiftIr, Exit1Ir},
    {Exit1Ir, PauseIr, UpdateIr},
    {PauseIr, PauseIr, Exit2Ir},
    {Exit2Ir, ShiftIr, UpdateIr},
    {UpdateIr, RunTestIdle, SelectDrScan},
}};

TEST(TapController, FollowsTheStateDiagram) {
    for (const Transition& t : kDiagram) {
        EXPECT_EQ(nextTapState(t.from, false), t.onTmsLow) << tapStateName(t.from) << ", TMS 0";
        EXPECT_EQ(nextTapState(t.from, true), t.onTmsHigh) << tapStateName(t.from) << ", TMS 1";
    }
}

// Five edges are just enough for the longest way out: ShiftDr goes through Exit1Dr, UpdateDr,
// SelectDrScan and SelectIrScan to TestLogicReset. Shorter ways end there early and stay, since
// TMS high holds that state.
TEST(TapController, FiveTmsHighEdgesResetFromAnyState) {
    for (const Transition& t : kDiagram) {
        TapState state = t.from;
        for (int edge = 0; edge < 5; ++edge) state = nextTapState(state, true);
        EXPECT_EQ(state, TestLogicReset) << "from " << tapStateName(t.from);
    }
}

}  // namespace
}  // namespace jtag
