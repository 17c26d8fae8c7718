// Clocks TMS and TDI bit strings into a JtagPins the way a probe does (TCK low with the new
// levels, sample TDO, TCK high) and returns what TDO showed before each rising edge. Tests write
// the bits as literals, first bit first.
#pragma once

#include <string>
#include <string_view>

#include "jtag/JtagPins.h"

namespace jtag::testing {

// `tms` and `tdi` are strings of '0' and '1' of one length.
std::string clockBits(JtagPins& pins, std::string_view tms, std::string_view tdi);

}  // namespace jtag::testing
