#include "board/models/SysTick.h"

#include <algorithm>

namespace board {

void SysTick::reset() {
    csr_ = reload_ = value_ = 0;
    anchor_ = processed_ = 0;
    countFlag_ = pending_ = false;
    next_ = kNever;
    moved();
}

std::string SysTick::registerName(std::uint32_t offset) const {
    switch (offset) {
        case kCsr:
            return "CSR";
        case kRvr:
            return "RVR";
        case kCvr:
            return "CVR";
        case kCalib:
            return "CALIB";
        default:
            return "";
    }
}

std::uint64_t SysTick::firstZeroTick() const {
    if (value_ != 0) return value_;
    // With a reload of 3, tick 1 loads 3 and ticks 2 to 4 count 2, 1, 0, so the first zero is at
    // tick 4.
    return reload_ == 0 ? 0 : std::uint64_t{reload_} + 1;  // one tick to load, then down to 0
}

std::uint64_t SysTick::zerosWithin(std::uint64_t ticks) const {
    const std::uint64_t first = firstZeroTick();
    if (!counting() || first == 0 || ticks < first) return 0;
    if (reload_ == 0) return 1;  // it reloads 0 and stays there
    // From value 2 with a reload of 3, zeros fall at ticks 2, 6 and 10; 7 ticks give 1 + 5 / 4 =
    // 2.
    return 1 + (ticks - first) / (std::uint64_t{reload_} + 1);
}

std::uint32_t SysTick::current(Cycles at) const {
    if (!counting()) return value_;
    const std::uint64_t ticks = ticksAt(at);
    const std::uint64_t first = firstZeroTick();
    if (first == 0) return ticks == 0 ? value_ : 0;
    if (ticks < first) {
        // Down from value_, or (from 0) the reload first, then down.
        return static_cast<std::uint32_t>(value_ != 0 ? value_ - ticks
                                                      : (ticks == 0 ? 0 : reload_ - (ticks - 1)));
    }
    if (reload_ == 0) return 0;
    const std::uint64_t phase = (ticks - first) % (std::uint64_t{reload_} + 1);
    // Phase 0 is the zero itself and phase 1 the freshly loaded reload: with a reload of 3, phase
    // 1 gives 3 and phase 3 gives 1.
    return phase == 0 ? 0 : static_cast<std::uint32_t>(reload_ + 1 - phase);
}

void SysTick::reanchor(Cycles at) {
    if (counting()) {
        const std::uint64_t ticks = ticksAt(at);
        // Must come before value_ and anchor_ move, or the zeros since the old anchor would be
        // lost.
        if (zerosWithin(ticks) != 0) countFlag_ = true;
        value_ = current(at);
        // Keep the divider's phase: the ticks already counted end where the next one starts.
        anchor_ += ticks * divider();
    } else {
        anchor_ = at;
    }
    // Requests up to this cycle now count as raised, so changed settings cannot produce one in the
    // past.
    processed_ = std::max(processed_, at);
}

Cycles SysTick::computeNextEvent() const {
    if (!counting() || (csr_ & kTickInt) == 0) return kNever;
    const std::uint64_t first = firstZeroTick();
    if (first == 0) return kNever;
    // The first count to 0 after processed_.
    const std::uint64_t done = ticksAt(processed_);
    std::uint64_t tick = first;
    if (done >= first) {
        if (reload_ == 0) return kNever;
        const std::uint64_t period = std::uint64_t{reload_} + 1;
        // Strictly after the ticks done: with first 4, period 4 and done 4, the next zero is at
        // tick 8.
        tick = first + ((done - first) / period + 1) * period;
    }
    return anchor_ + tick * divider();
}

void SysTick::advanceTo(Cycles at) {
    while (next_ <= at) {
        processed_ = next_;
        raise();
        next_ = computeNextEvent();
        moved();
    }
    if (at > processed_) processed_ = at;
}

void SysTick::raise() {
    pending_ = true;
    if (pender_ != nullptr) {
        pender_->pendException(kException);
    } else {
        faults().guestError(
            "SysTick's exception (15) became pending: the board does not take system exceptions "
            "yet");
    }
}

std::uint32_t SysTick::read(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    switch (offset) {
        case kCsr: {
            const bool flag = countFlag_ || (counting() && zerosWithin(ticksAt(access.cycle)) != 0);
            if (access.fromGuest() && flag) {  // the program's read clears COUNTFLAG
                // Moves the anchor past the zeros just reported, which would otherwise show again
                // at the next read. It may set countFlag_ itself, so the clearing comes after. The
                // anchor moves by whole ticks, so next_ still holds.
                reanchor(access.cycle);
                countFlag_ = false;
            }
            return csr_ | (flag ? kCountFlag : 0);
        }
        case kRvr:
            return reload_;
        case kCvr:
            return current(access.cycle);
        default:
            return kCalibValue;
    }
}

void SysTick::write(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 32, offset)) return;
    reanchor(access.cycle);
    switch (offset) {
        case kCsr:
            if (((csr_ ^ access.value) & kClockSource) != 0) anchor_ = access.cycle;
            csr_ = access.value & (kEnable | kTickInt | kClockSource);
            break;
        case kRvr:
            reload_ = access.value & kValueMask;
            break;
        case kCvr:  // any value clears the counter and COUNTFLAG
            value_ = 0;
            countFlag_ = false;
            break;
        default:
            readOnly(access, offset);
            return;
    }
    next_ = computeNextEvent();
    moved();
}

}  // namespace board
