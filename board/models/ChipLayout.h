// The chip's layout: its memories, and for each peripheral block its name, base address, size and
// interrupt requests. The board's wiring attaches each model by this table and hands it its request
// lines; the models know only their registers' offsets and the order of their requests, and the
// device map (models/DeviceMap.h) places the memories by it.
//
// The core's own peripherals (NVIC, SysTick, DWT, FPB, the ROM table and the system control
// space) sit where the architecture puts them on every such core, and keep their addresses in
// their models.
#pragma once

#include <array>
#include <cstdint>

#include "board/Types.h"
#include "board/models/Nvic.h"

namespace board::chip {

// A block's interrupt requests: IRQs first, first + 1, ..., first + count - 1, in the order the
// model numbers its requests.
struct Irqs {
    unsigned first = 0;
    unsigned count = 0;
    constexpr unsigned operator[](unsigned request) const { return first + request; }
};

struct Device {
    const char* name = "";
    std::uint32_t base = 0;
    std::uint32_t size = 0;
    Irqs irqs;
    constexpr Range range() const { return {base, base + size}; }
};

inline constexpr Range kFlash{0x00000000, 0x00040000};  // 256 KB
inline constexpr Range kSram{0x20000000, 0x20010000};   // 64 KB
// The vendor's peripheral blocks; the chip has nothing in the peripheral region beyond them.
inline constexpr Range kPeripheralBlocks{0x40000000, 0x40100000};

// The timers' request 0 is the CCR0 request, request 1 that of channels 1-6 and the overflow.
inline constexpr unsigned kTimerCcr0Request = 0, kTimerOtherRequest = 1;
inline constexpr Device kTimer0{"timer 0", 0x40000000, 0x400, {8, 2}};
inline constexpr Device kTimer2{"timer 2", 0x40000800, 0x400, {12, 2}};
inline constexpr Device kWatchdog{"watchdog", 0x40004800, 0x400, {}};
// Ports 1 to 6 have a request each, port n request n - 1; ports 7 and 8 have none.
inline constexpr Device kPorts{"ports", 0x40004C00, 0x400, {35, 6}};
inline constexpr Device kClockSystem{"clock system", 0x40010400, 0x400, {}};

inline constexpr std::array kDevices{kTimer0, kTimer2, kWatchdog, kPorts, kClockSystem};

// The request line of an interrupt-capable port (1 to 6).
constexpr unsigned portIrq(unsigned port) {
    return kPorts.irqs[port - 1];
}

namespace check {
constexpr bool apart(const Device& a, const Device& b) {
    return a.base + a.size <= b.base || b.base + b.size <= a.base;
}
constexpr bool apart(const Irqs& a, const Irqs& b) {
    return a.first + a.count <= b.first || b.first + b.count <= a.first;
}
constexpr bool consistent() {
    for (std::size_t k = 0; k < kDevices.size(); ++k) {
        const Device& device = kDevices[k];
        if (device.base < kPeripheralBlocks.begin || device.size == 0 ||
            device.base + device.size > kPeripheralBlocks.end ||
            device.irqs.first + device.irqs.count > Nvic::kIrqCount) {
            return false;
        }
        for (std::size_t other = k + 1; other < kDevices.size(); ++other) {
            if (!apart(device, kDevices[other]) || !apart(device.irqs, kDevices[other].irqs)) {
                return false;
            }
        }
    }
    return true;
}
}  // namespace check
static_assert(
    check::consistent(),
    "every block lies in the peripheral blocks, its IRQs on the NVIC, apart from the others");

}  // namespace board::chip
