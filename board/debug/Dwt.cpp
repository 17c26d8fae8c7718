#include "board/debug/Dwt.h"

#include <optional>

#include "board/bus/ComponentId.h"

namespace board {
namespace {
struct ComparatorRegister {
    unsigned index;
    unsigned field;  // 0 COMP, 1 MASK, 2 FUNCTION
};
// Splits an offset into comparator and field: 0x038 is 0x18 past COMP0, so index 1, field 2,
// FUNCTION1. The unused fourth word of each block, such as 0x02C, and offsets from 0x060 on give
// nothing.
std::optional<ComparatorRegister> comparatorAt(std::uint32_t offset) {
    if (offset < Dwt::kComp0 || offset % 4 != 0) return std::nullopt;
    const std::uint32_t relative = offset - Dwt::kComp0;
    const unsigned index = relative / Dwt::kComparatorStride;
    const unsigned field = (relative % Dwt::kComparatorStride) / 4;
    if (index >= Dwt::kComparators || field > 2) return std::nullopt;
    return ComparatorRegister{index, field};
}
}  // namespace

void Dwt::reset() {
    ctrl_ = 0;
    traceEnabled_ = false;
    count_ = 0;
    anchor_ = 0;
    comparators_.fill({});
}

std::string Dwt::registerName(std::uint32_t offset) const {
    if (offset == kCtrl) return "CTRL";
    if (offset == kDevArch) return "DEVARCH";
    if (offset == kCyccnt) return "CYCCNT";
    if (const auto c = comparatorAt(offset)) {
        static constexpr std::array<const char*, 3> kFields = {"COMP", "MASK", "FUNCTION"};
        return kFields[c->field] + std::to_string(c->index);
    }
    return ComponentId::nameAt(offset);
}

std::uint32_t Dwt::cycleCount(Cycles at) const {
    // Before the anchor the count is returned as it is, which avoids a negative difference.
    // Counting from 0xFFFFFFF0 at cycle 100, cycle 132 reads 0x10.
    if (!counting() || at < anchor_) return count_;
    return static_cast<std::uint32_t>(count_ + (at - anchor_));  // wraps at 32 bits
}

void Dwt::freeze(Cycles at) {
    // count_ must be settled before anchor_ moves, since cycleCount() uses the old anchor. When
    // the counter is stopped only the anchor advances, so the idle cycles are not counted later.
    count_ = cycleCount(at);
    anchor_ = at;
}

void Dwt::setTraceEnabled(bool enabled, Cycles at) {
    freeze(at);
    traceEnabled_ = enabled;
}

std::uint32_t Dwt::read(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    if (offset == kCtrl) return kCtrlFixed | ctrl_;
    if (offset == kCyccnt) return cycleCount(access.cycle);
    if (offset == kDevArch) return 0;
    if (const auto c = comparatorAt(offset)) {
        const Comparator& comparator = comparators_[c->index];
        return c->field == 0 ? comparator.comp
                             : (c->field == 1 ? comparator.mask : comparator.function);
    }
    // Only the ID offsets are left, and nameAt() and at() accept the same ones, so the optional
    // holds a value.
    return *kDwtId.at(offset);
}

void Dwt::write(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 32, offset)) return;
    if (offset == kCtrl) {
        if ((access.value & kTraceEnables) != 0) {
            notModelled(access, "DWT sampling, exception trace and event counters");
            return;
        }
        freeze(access.cycle);
        ctrl_ = access.value & (kCycCntEna | kPacketTiming);  // the fixed fields ignore writes
        return;
    }
    if (offset == kCyccnt) {
        count_ = access.value;
        anchor_ = access.cycle;
        return;
    }
    if (comparatorAt(offset)) {
        writeComparator(offset, access);
        return;
    }
    readOnly(access, offset);
}

void Dwt::writeComparator(std::uint32_t offset, const Access& access) {
    const ComparatorRegister c = *comparatorAt(offset);
    Comparator& comparator = comparators_[c.index];
    switch (c.field) {
        case 0:
            comparator.comp = access.value;
            break;
        case 1:
            comparator.mask = access.value & kMaskBits;
            break;
        default: {
            const std::uint32_t function = access.value & kFunctionField;
            const bool watch = function >= kWatchRead && function <= kWatchAccess;
            // Function 0 disables the comparator and is stored whatever its modifiers; 5 is
            // accepted, while 4 and 0x105 are refused, leaving the old setting and the listener
            // uncalled.
            if ((function != 0 && !watch) || (watch && (access.value & kMatchModifiers) != 0)) {
                notModelled(access,
                            "DWT comparator functions other than read, write and access "
                            "watchpoints (PC, data value and cycle matches, trace)");
                return;
            }
            // The writable mask leaves out MATCHED, so rewriting FUNCTION also clears an earlier
            // match.
            comparator.function = access.value & kFunctionWritable;
            break;
        }
    }
    if (listener_) listener_();
}

std::vector<Dwt::Watch> Dwt::watchpoints() const {
    std::vector<Watch> watches;
    for (unsigned index = 0; index < kComparators; ++index) {
        const Comparator& comparator = comparators_[index];
        const std::uint32_t function = comparator.function & kFunctionField;
        if (function < kWatchRead || function > kWatchAccess) continue;
        const std::uint64_t size = std::uint64_t{1} << comparator.mask;
        // With MASK 4 and COMP 0x20000013, size is 16 and the watch starts at 0x20000010.
        const auto ignored = static_cast<std::uint32_t>(size - 1);
        watches.push_back({index, comparator.comp & ~ignored, size, function != kWatchWrite,
                           function != kWatchRead});
    }
    return watches;
}

std::uint32_t Dwt::takeFunction(unsigned comparator) {
    Comparator& c = comparators_.at(comparator);
    const std::uint32_t value = c.function;
    c.function &= ~kMatched;
    return value;
}

}  // namespace board
