#include "board/debug/Fpb.h"

#include <algorithm>
#include <optional>

#include "board/debug/ComponentId.h"

namespace board {
namespace {
constexpr const char* kActs =
    "FPB breakpoints and remapping (an enabled comparator in an "
    "enabled unit)";

std::optional<unsigned> comparatorAt(std::uint32_t offset) {
    if (offset < Fpb::kComp0 || offset % 4 != 0) return std::nullopt;
    const unsigned index = (offset - Fpb::kComp0) / 4;
    if (index >= Fpb::kComparators) return std::nullopt;
    return index;
}
}  // namespace

void Fpb::reset() {
    enabled_ = false;
    remap_ = 0;
    comparators_.fill(0);
}

std::string Fpb::registerName(std::uint32_t offset) const {
    if (offset == kCtrl) return "FP_CTRL";
    if (offset == kRemap) return "FP_REMAP";
    if (const auto index = comparatorAt(offset)) return "FP_COMP" + std::to_string(*index);
    return ComponentId::nameAt(offset);
}

bool Fpb::anyComparatorEnabled() const {
    return std::any_of(comparators_.begin(), comparators_.end(),
                       [](std::uint32_t comp) { return (comp & kCompEnable) != 0; });
}

std::uint32_t Fpb::read(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    if (offset == kCtrl) return kNumbers | (enabled_ ? kEnable : 0);
    if (offset == kRemap) return kRemapSupported | remap_;
    if (const auto index = comparatorAt(offset)) return comparators_[*index];
    return *kFpbId.at(offset);
}

void Fpb::write(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 32, offset)) return;
    if (offset == kCtrl) {
        if ((access.value & kKey) == 0) return;  // the device ignores a write without KEY
        const bool enable = (access.value & kEnable) != 0;
        if (enable && anyComparatorEnabled()) {
            notModelled(access, kActs);
            return;
        }
        enabled_ = enable;
        return;
    }
    if (offset == kRemap) {
        remap_ = access.value & kRemapField;
        return;
    }
    if (const auto index = comparatorAt(offset)) {
        if (enabled_ && (access.value & kCompEnable) != 0) {
            notModelled(access, kActs);
            return;
        }
        comparators_[*index] = access.value & kCompWritable;
        return;
    }
    readOnly(access, offset);
}

}  // namespace board
