/*
 * Models a pair of clock control registers behind a key, and derives the main clock's frequency
 * from the range field of control 0. A control write passes the width check, then the lock, then
 * the checks for supported settings, and is stored only after all of them. The stored values
 * therefore describe a clock that mainClockHz() can compute. The callback hears the frequency at
 * reset and when an accepted write changes it.
 */
#include "board/models/ClockSystem.h"

namespace board {
namespace {
constexpr std::uint32_t kLowestRangeHz = 1'500'000;
constexpr std::uint32_t kHighestRange = 5;
}  // namespace

// The callback must not be empty, as reset() calls it without a test. Construction itself does not
// call it.
ClockSystem::ClockSystem(FaultSink& faults, std::function<void(std::uint32_t)> onChange)
    : Peripheral("clock system", faults), onChange_(std::move(onChange)) {}

void ClockSystem::reset() {
    unlocked_ = false;
    control0_ = kResetControl0;
    control1_ = kResetControl1;
    ignoredWrites_ = 0;
    // Comes after control0_ is restored, because the frequency is computed from it. It reports 3
    // MHz even if the clock already ran at that rate.
    onChange_(mainClockHz());
}

std::uint32_t ClockSystem::mainClockHz() const {
    // Each range step doubles the frequency: range 4 gives 1.5 MHz << 4 = 24 MHz, and the highest
    // accepted range, 5, gives 48 MHz.
    return kLowestRangeHz << ((control0_ & kRangeMask) >> kRangeShift);
}

std::string ClockSystem::registerName(std::uint32_t offset) const {
    switch (offset) {
        case kKey:
            return "key";
        case kControl0:
            return "control 0";
        case kControl1:
            return "control 1";
        default:
            return "";
    }
}

std::uint32_t ClockSystem::read(std::uint32_t offset, const Access& access) {
    switch (offset) {
        case kKey:
            if (!hasWidth(access, 32, offset)) return 0;
            return unlocked_ ? kUnlockKey : kLockedReadBack;
        case kControl0:
            if (!hasWidth(access, 32, offset)) return 0;
            return control0_;
        case kControl1:
            if (!hasWidth(access, 32, offset)) return 0;
            return control1_;
        default:
            return noRegister(access);
    }
}

void ClockSystem::write(std::uint32_t offset, const Access& access) {
    switch (offset) {
        // Only the low 16 bits are compared on a write, so 0x1234695A unlocks just as 0x695A does.
        case kKey:
            if (!hasWidth(access, 32, offset)) return;
            // Any value but the key locks the registers again.
            unlocked_ = (access.value & 0xFFFFu) == kUnlockKey;
            return;
        case kControl0:
            if (hasWidth(access, 32, offset)) writeControl0(access);
            return;
        case kControl1:
            if (hasWidth(access, 32, offset)) writeControl1(access);
            return;
        default:
            noRegister(access);
    }
}

void ClockSystem::writeControl0(const Access& access) {
    // The lock is tested before the value, so a locked write is only counted, even if its bits
    // would be refused when unlocked.
    if (!unlocked_) {
        // As on the device: the write is dropped without any other effect.
        ++ignoredWrites_;
        return;
    }
    if ((access.value & ~(kRangeMask | kTuneMask)) != 0) {
        return notModelled(access, "setting control 0 bits other than the DCO range and tuning");
    }
    if ((access.value & kTuneMask) != 0) return notModelled(access, "DCO tuning other than 0");
    if (((access.value & kRangeMask) >> kRangeShift) > kHighestRange) {
        faults().guestError(access, "DCO range select 6 and 7 are reserved");
        return;
    }
    // The old frequency has to be taken before the store. Writing 0x00040000 after reset moves 3
    // MHz to 24 MHz and calls back; writing it again does not.
    const std::uint32_t before = mainClockHz();
    control0_ = access.value;
    if (mainClockHz() != before) onChange_(mainClockHz());
}

void ClockSystem::writeControl1(const Access& access) {
    if (!unlocked_) {
        ++ignoredWrites_;
        return;
    }
    const std::uint32_t value = access.value;
    // Both selects must name the DCO: the reset value 0x33 has 3 in bits 2-0 and 3 in bits 6-4, so
    // it passes.
    if ((value & kMainSelectMask) != kSelectDco ||
        ((value & kPeripheralSelectMask) >> 4) != kSelectDco) {
        return notModelled(access, "a main or peripheral clock source other than the DCO");
    }
    if ((value & (kMainDividerMask | kPeripheralDividerMask)) != 0) {
        return notModelled(access, "a main or peripheral clock divider other than 1");
    }
    // No callback is needed: an accepted value leaves the main clock on the undivided DCO, whose
    // rate depends on control 0 alone.
    control1_ = value;
}

}  // namespace board
