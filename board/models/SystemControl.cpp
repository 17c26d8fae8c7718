/*
 * Stores the access fields of coprocessors 10 and 11, and derives from them whether floating-point
 * instructions may run.
 */
#include "board/models/SystemControl.h"

namespace board {
namespace {
// 00 denied, 01 privileged, 10 reserved, 11 full.
bool granted(std::uint32_t field) {
    return field == 1 || field == 3;
}
}  // namespace

std::string SystemControl::registerName(std::uint32_t offset) const {
    return offset == kCpacr ? "CPACR" : "";
}

bool SystemControl::fpuEnabled() const {
    // Both fields must grant access: 0x00500000 (01 and 01) enables the unit, 0x00300000
    // (coprocessor 10 only) does not.
    return granted((cpacr_ >> kCp10Shift) & 3u) && granted((cpacr_ >> kCp11Shift) & 3u);
}

std::uint32_t SystemControl::read(std::uint32_t offset, const Access& access) {
    switch (offset) {
        case kCpacr:
            if (!hasWidth(access, 32, offset)) return 0;
            return cpacr_;
        default:
            return noRegister(access);
    }
}

void SystemControl::write(std::uint32_t offset, const Access& access) {
    switch (offset) {
        case kCpacr:
            if (!hasWidth(access, 32, offset)) return;
            // Other bits are dropped here, which is why they read as zero.
            cpacr_ = access.value & kFpuFields;
            return;
        default:
            noRegister(access);
    }
}

}  // namespace board
