// The device's memory map: what lies on the microcontroller's buses at each address, whether or
// not the board models it, and where the core's default memory map forbids execution. The board
// tells the program's faults from its own gaps by it: an access where the device has nothing is
// the program's fault (the device answers it with a bus fault), and an access where the device
// has something the board does not model is the board's gap, which stops the run loudly.
//
// Where the board does not know what the device holds (the code region beyond flash, the
// peripheral blocks it does not model, the core's own private bus, the vendor's system region),
// the area counts as present: a gap of the board is never blamed on the program.
#pragma once

#include <cstdint>
#include <span>

namespace board {

struct DeviceArea {
    std::uint32_t first = 0, last = 0;  // inclusive: the last area ends at 0xFFFFFFFF
    const char* name = "";
    bool present = false;  // something of the device answers here (modelled or not)
    bool executeNever = false;
    bool contains(std::uint32_t address) const { return address >= first && address <= last; }
};

class DeviceMap {
  public:
    // Every address of the 4 GB space, in order, each in exactly one area.
    static std::span<const DeviceArea> areas();
    static const DeviceArea& areaOf(std::uint32_t address);
    // Something of the device answers at address: an access there that the board cannot serve
    // is the board's gap.
    static bool present(std::uint32_t address) { return areaOf(address).present; }
    // The default memory map forbids instruction fetches here (the peripheral, device and system
    // regions).
    static bool executeNever(std::uint32_t address) { return areaOf(address).executeNever; }
};

}  // namespace board
