#include "board/debug/RomTable.h"

#include <optional>

#include "board/bus/ComponentId.h"

namespace board {
namespace {
// The entries, then the end marker.
constexpr std::uint32_t kEntriesEnd = 4 * (RomTable::kEntries.size() + 1);

std::optional<std::uint32_t> valueAt(std::uint32_t offset) {
    if (offset < kEntriesEnd && offset % 4 == 0) {
        const std::size_t index = offset / 4;
        // Must come before the array access: with six entries the marker is index 6, at offset
        // 0x18, one past the last element.
        if (index == RomTable::kEntries.size()) return 0;  // the end marker
        const RomTable::Entry& entry = RomTable::kEntries[index];
        // The offset is negative and wraps: SCS gives 0xFFF0F003, and the absent ITM 0xFFF01002.
        return RomTable::entryFor(entry.base, entry.present);
    }
    if (offset == RomTable::kMemType) return RomTable::kMemTypeSystemMemory;
    return kRomTableId.at(offset);
}
}  // namespace

std::string RomTable::registerName(std::uint32_t offset) const {
    if (offset < kEntriesEnd && offset % 4 == 0) {
        const std::size_t index = offset / 4;
        return index == kEntries.size() ? "end marker"
                                        : std::string(kEntries[index].name) + " entry";
    }
    if (offset == kMemType) return "MEMTYPE";
    return ComponentId::nameAt(offset);
}

std::uint32_t RomTable::read(std::uint32_t offset, const Access& access) {
    const std::optional<std::uint32_t> value = valueAt(offset);
    if (!value) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    return *value;
}

void RomTable::write(std::uint32_t offset, const Access& access) {
    if (!valueAt(offset)) {
        noRegister(access);
        return;
    }
    readOnly(access, offset);
}

}  // namespace board
