#include "board/models/SystemIds.h"

#include <optional>

#include "board/bus/ComponentId.h"

namespace board {
namespace {
// Indexed in step with kFeatureValues, as kMediaNames is with kMediaValues: a word added to one
// array needs its partner in the other.
constexpr std::array<const char*, 13> kFeatureNames = {
    "ID_PFR0",  "ID_PFR1",  "ID_DFR0",  "ID_AFR0",  "ID_MMFR0", "ID_MMFR1", "ID_MMFR2",
    "ID_MMFR3", "ID_ISAR0", "ID_ISAR1", "ID_ISAR2", "ID_ISAR3", "ID_ISAR4"};
constexpr std::array<const char*, 3> kMediaNames = {"MVFR0", "MVFR1", "MVFR2"};

// The index of a word in [first, first + 4 * count), if the offset is one.
std::optional<std::size_t> wordIn(std::uint32_t offset, std::uint32_t first, std::size_t count) {
    // The lower bound is tested first because the unsigned subtraction would wrap. Offset 0xD48
    // with first 0xD40 gives index 2, ID_DFR0.
    if (offset < first || offset % 4 != 0 || (offset - first) / 4 >= count) return std::nullopt;
    return (offset - first) / 4;
}

std::optional<std::uint32_t> valueAt(std::uint32_t offset) {
    if (offset == SystemIds::kIctr) return SystemIds::kIctrValue;
    if (offset == SystemIds::kCpuid) return SystemIds::kCpuidValue;
    if (auto i = wordIn(offset, SystemIds::kFeatures, SystemIds::kFeatureValues.size())) {
        return SystemIds::kFeatureValues[*i];
    }
    if (auto i = wordIn(offset, SystemIds::kMvfr0, SystemIds::kMediaValues.size())) {
        return SystemIds::kMediaValues[*i];
    }
    return kScsId.at(offset);
}
}  // namespace

std::string SystemIds::registerName(std::uint32_t offset) const {
    if (offset == kIctr) return "ICTR";
    if (offset == kCpuid) return "CPUID";
    if (auto i = wordIn(offset, kFeatures, kFeatureNames.size())) return kFeatureNames[*i];
    if (auto i = wordIn(offset, kMvfr0, kMediaNames.size())) return kMediaNames[*i];
    return ComponentId::nameAt(offset);
}

std::uint32_t SystemIds::read(std::uint32_t offset, const Access& access) {
    const std::optional<std::uint32_t> value = valueAt(offset);
    // Existence comes before width, so an unknown offset is reported as such whatever the access
    // size.
    if (!value) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    return *value;
}

void SystemIds::write(std::uint32_t offset, const Access& access) {
    if (!valueAt(offset)) {
        noRegister(access);
        return;
    }
    readOnly(access, offset);
}

}  // namespace board
