/*
 * Holds the three floating-point context registers, which change from two sides: register accesses
 * through read() and write(), and beginLazy() when a lazy entry records its state. Both sides
 * apply the same masks, so reserved bits never get stored.
 */
#include "board/core/FpContext.h"

namespace board {

void FpContextControl::reset() {
    fpccr_ = kFpccrReset;
    fpcar_ = 0;
    fpdscr_ = 0;
}

std::string FpContextControl::registerName(std::uint32_t offset) const {
    switch (offset) {
        case kFpccr:
            return "FPCCR";
        case kFpcar:
            return "FPCAR";
        case kFpdscr:
            return "FPDSCR";
        default:
            return "";
    }
}

// Replaces the old state bits as a group, so none survives from an earlier entry, while LSPEN and
// ASPEN stay: 0xC0000000 with state 0x9 becomes 0xC0000009.
void FpContextControl::beginLazy(std::uint32_t s0Slot, std::uint32_t state) {
    fpcar_ = s0Slot & kFpcarMask;
    fpccr_ = (fpccr_ & ~kLazyState) | (state & kLazyState);
}

std::uint32_t FpContextControl::read(std::uint32_t offset, const Access& access) {
    // registerName() doubles as the address check, so a new register needs a name there before it
    // can be reached.
    if (registerName(offset).empty()) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    switch (offset) {
        case kFpccr:
            return fpccr_;
        case kFpcar:
            return fpcar_;
        default:
            return fpdscr_;
    }
}

void FpContextControl::write(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 32, offset)) return;
    switch (offset) {
        case kFpccr:
            // Tested before the store, so a refused write leaves FPCCR unchanged.
            if ((access.value & kAspEn) == 0) {
                notModelled(access, "FPCCR.ASPEN cleared (the engine opens contexts itself)");
                return;
            }
            fpccr_ = access.value & kFpccrBits;
            return;
        case kFpcar:
            fpcar_ = access.value & kFpcarMask;
            return;
        // Can only be FPDSCR, as the name check above let three offsets through.
        default:
            fpdscr_ = access.value & kFpdscrMask;
            return;
    }
}

}  // namespace board
