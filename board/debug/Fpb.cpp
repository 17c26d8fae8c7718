#include "board/debug/Fpb.h"

#include <optional>

#include "board/bus/ComponentId.h"

namespace board {
namespace {
constexpr const char* kRemaps =
    "FPB remapping (an enabled literal comparator, or a code comparator with REPLACE 00, in an "
    "enabled unit)";

// Offset 0x01C gives (0x1C - 8) / 4 = 5. The lower bound is tested first because the unsigned
// subtraction would wrap below kComp0.
std::optional<unsigned> comparatorAt(std::uint32_t offset) {
    if (offset < Fpb::kComp0 || offset % 4 != 0) return std::nullopt;
    const unsigned index = (offset - Fpb::kComp0) / 4;
    if (index >= Fpb::kComparators) return std::nullopt;
    return index;
}
}  // namespace

// Does not call the listener; HaltingDebug::powerOnReset() reads breakpoints() again itself.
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

bool Fpb::remaps(unsigned index, std::uint32_t comp) {
    if ((comp & kCompEnable) == 0) return false;
    return index >= kCodeComparators || (comp >> kReplaceShift) == kReplaceRemap;
}

bool Fpb::anyComparatorRemaps() const {
    for (unsigned index = 0; index < kComparators; ++index) {
        if (remaps(index, comparators_[index])) return true;
    }
    return false;
}

std::vector<std::uint32_t> Fpb::breakpoints() const {
    std::vector<std::uint32_t> addresses;
    if (!enabled_) return addresses;
    for (unsigned index = 0; index < kCodeComparators; ++index) {
        const std::uint32_t comp = comparators_[index];
        if ((comp & kCompEnable) == 0) continue;
        // With comp 0xC0000101, word is 0x100 and replace is 3, so both 0x100 and 0x102 are
        // listed.
        const std::uint32_t word = comp & kCompAddress;
        const std::uint32_t replace = comp >> kReplaceShift;
        if ((replace & kReplaceLower) != 0) addresses.push_back(word);
        if ((replace & kReplaceUpper) != 0) addresses.push_back(word + 2);
    }
    return addresses;
}

std::uint32_t Fpb::read(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    if (offset == kCtrl) return kNumbers | (enabled_ ? kEnable : 0);
    if (offset == kRemap) return kRemapSupported | remap_;
    if (const auto index = comparatorAt(offset)) return comparators_[*index];
    // Relies on ComponentId::nameAt() naming only offsets that kFpbId holds.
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
        // Refused before anything is stored, so the unit keeps its old state.
        if (enable && anyComparatorRemaps()) {
            notModelled(access, kRemaps);
            return;
        }
        enabled_ = enable;
        changed();
        return;
    }
    if (offset == kRemap) {
        remap_ = access.value & kRemapField;
        return;
    }
    if (const auto index = comparatorAt(offset)) {
        // While the unit is disabled a remapping value is accepted; the check then falls to the
        // write that enables it.
        if (enabled_ && remaps(*index, access.value)) {
            notModelled(access, kRemaps);
            return;
        }
        comparators_[*index] = access.value & kCompWritable;
        changed();
        return;
    }
    readOnly(access, offset);
}

}  // namespace board
