// The JTAG port from the probe's byte stream down: remote_bitbang requests drive the TAP, whose
// scans reach the debug port and the memory access port over the stand-in memory of the port's
// tests (RAM, a stretch that answers busy, a ROM table, faults elsewhere). Every read request is
// answered with one TDO digit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FakeMemory.h"
#include "jtag/AhbAp.h"
#include "jtag/DebugPort.h"
#include "jtag/JtagDp.h"
#include "jtag/RemoteBitbang.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jtag::testing::FakeMemory memory;
    jtag::AhbAp accessPort(memory, jtag::testing::FakeMemory::kRomTable);
    jtag::DebugPort debugPort(accessPort);
    jtag::JtagDp tap(debugPort);
    jtag::RemoteBitbang port(tap);
    const std::string_view requests(reinterpret_cast<const char*>(data), size);
    std::string replies;
    port.decode(requests, replies);
    const std::string_view decoded = requests.substr(0, requests.find('Q'));
    if (replies.size() != static_cast<std::size_t>(std::count(decoded.begin(), decoded.end(), 'R')))
        std::abort();
    if (replies.find_first_not_of("01") != std::string::npos) std::abort();
    return 0;
}
