#include "board/models/DeviceMap.h"

#include <algorithm>
#include <array>

#include "board/models/ChipLayout.h"

namespace board {
namespace {
// The regions of the core's architectural map, and what this device places in them (its layout,
// ChipLayout.h): flash at 0, SRAM at 0x20000000 and their bit-band alias, the peripheral blocks
// at the start of the peripheral region and their alias, the core's private peripheral bus. The
// device has no external memory or device bus: those regions hold nothing.
constexpr bool kPresent = true, kNothing = false;
constexpr bool kExecutable = false, kExecuteNever = true;
constexpr std::uint32_t kSramRegion = 0x20000000, kPeripheralRegion = 0x40000000;
static_assert(chip::kFlash.begin == 0 && chip::kSram.begin == kSramRegion &&
              chip::kPeripheralBlocks.begin == kPeripheralRegion);
constexpr std::array<DeviceArea, 14> kAreas = {{
    {0x00000000, chip::kFlash.end - 1, "flash", kPresent, kExecutable},
    {chip::kFlash.end, 0x1FFFFFFF, "the code region beyond flash", kPresent, kExecutable},
    {kSramRegion, chip::kSram.end - 1, "SRAM", kPresent, kExecutable},
    {chip::kSram.end, 0x21FFFFFF, "the SRAM region beyond SRAM", kNothing, kExecutable},
    {0x22000000, 0x221FFFFF, "SRAM's bit-band alias", kPresent, kExecutable},
    {0x22200000, 0x3FFFFFFF, "the SRAM region beyond the bit-band alias", kNothing, kExecutable},
    {kPeripheralRegion, chip::kPeripheralBlocks.end - 1, "the peripheral blocks", kPresent,
     kExecuteNever},
    {chip::kPeripheralBlocks.end, 0x41FFFFFF, "the peripheral region beyond the peripheral blocks",
     kNothing, kExecuteNever},
    {0x42000000, 0x43FFFFFF, "the peripherals' bit-band alias", kPresent, kExecuteNever},
    {0x44000000, 0x5FFFFFFF, "the peripheral region beyond the bit-band alias", kNothing,
     kExecuteNever},
    {0x60000000, 0x9FFFFFFF, "the external RAM region", kNothing, kExecutable},
    {0xA0000000, 0xDFFFFFFF, "the external device region", kNothing, kExecuteNever},
    {0xE0000000, 0xE00FFFFF, "the private peripheral bus", kPresent, kExecuteNever},
    {0xE0100000, 0xFFFFFFFF, "the vendor's system region", kPresent, kExecuteNever},
}};

constexpr bool coversEverything() {
    if (kAreas.front().first != 0 || kAreas.back().last != 0xFFFFFFFF) return false;
    for (std::size_t k = 1; k < kAreas.size(); ++k) {
        if (kAreas[k].first != kAreas[k - 1].last + 1) return false;
    }
    return true;
}
static_assert(coversEverything(), "the areas must cover the address space in order, once");
}  // namespace

std::span<const DeviceArea> DeviceMap::areas() {
    return kAreas;
}

const DeviceArea& DeviceMap::areaOf(std::uint32_t address) {
    // The areas are in order and cover everything: the first whose end is at or above the
    // address holds it.
    return *std::find_if(kAreas.begin(), kAreas.end(),
                         [address](const DeviceArea& area) { return address <= area.last; });
}

}  // namespace board
