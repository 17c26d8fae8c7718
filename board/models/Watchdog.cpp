#include "board/models/Watchdog.h"

#include <array>

namespace board {
namespace {
// Ticks to expiry by interval select.
constexpr std::array<unsigned, 8> kIntervalBits = {31, 27, 23, 19, 15, 13, 9, 6};
// 0xFF without 0x08 leaves 0xF7: the bits a write may store in control_.
constexpr std::uint32_t kKeptBits = 0xFFu & ~std::uint32_t{Watchdog::kCounterClear};
}  // namespace

std::string Watchdog::registerName(std::uint32_t offset) const {
    return offset == kControl ? "control" : "";
}

void Watchdog::reset() {
    control_ = kResetControl;
    counted_ = 0;
    since_ = now_();
    schedule();
}

Cycles Watchdog::interval() const {
    return Cycles{1} << kIntervalBits[control_ & kIntervalMask];
}

// With counted_ 100 and since_ 1000, cycle 1250 gives 350, or 100 while held. A cycle before
// since_ adds nothing.
Cycles Watchdog::counter(Cycles at) const {
    return counted_ + (held() || at < since_ ? 0 : at - since_);
}

void Watchdog::schedule() {
    moved();
    if (held()) {
        expiry_ = kNever;
        return;
    }
    const Cycles limit = interval();
    expiry_ = since_ + (counted_ >= limit ? 0 : limit - counted_);
}

std::uint32_t Watchdog::read(std::uint32_t offset, const Access& access) {
    switch (offset) {
        case kControl:
            if (!hasWidth(access, 16, offset)) return 0;
            return kReadBack | control_;
        default:
            return noRegister(access);
    }
}

void Watchdog::write(std::uint32_t offset, const Access& access) {
    switch (offset) {
        case kControl: {
            if (!hasWidth(access, 16, offset)) return;
            if (!access.fromGuest()) {
                // A debugger's write changes the bits without the device's reactions.
                control_ = static_cast<std::uint8_t>(access.value & kKeptBits);
                schedule();
                return;
            }
            if ((access.value & 0xFF00u) != kPassword) {
                // The device resets at once; the run goes on from the reset vector.
                onReset_(ResetCause::WatchdogPassword, access.cycle);
                return;
            }
            const auto value = static_cast<std::uint8_t>(access.value & 0xFFu);
            // With the hold bit set, these modes are stored without complaint; the guest write
            // that releases the hold is checked again.
            if ((value & kHold) == 0 && (value & kIntervalMode) != 0) {
                notModelled(access, "the watchdog's interval timer mode");
                return;
            }
            if ((value & kHold) == 0 && (value & kSourceMask) != 0) {
                notModelled(access, "a watchdog clock other than the sub-system master clock");
                return;
            }
            // Must come before since_ and control_ change, as counter() needs the old starting
            // point and the old hold bit.
            counted_ = (value & kCounterClear) != 0 ? 0 : counter(access.cycle);
            since_ = access.cycle;
            control_ = static_cast<std::uint8_t>(value & kKeptBits);
            schedule();
            return;
        }
        default:
            noRegister(access);
    }
}

void Watchdog::advanceTo(Cycles at) {
    if (at < expiry_) return;
    const Cycles expiredAt = expiry_;
    expiry_ = kNever;  // until the reset starts it again
    moved();
    onReset_(ResetCause::Watchdog, expiredAt);
}

}  // namespace board
