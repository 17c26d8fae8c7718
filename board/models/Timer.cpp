#include "board/models/Timer.h"

#include <algorithm>
#include <utility>

namespace board {
namespace {
constexpr std::uint32_t kContinuousTop = 0xFFFF;
// A channel's output mode (CCn control bits 7-5): what equal-n (the counter becomes CCRn) and
// equal-0 (it becomes CCR0) do to the output; the first named action is equal-n's, the second
// equal-0's.
enum class OutputMode : std::uint8_t {
    OutBit = 0,  // neither: the OUT bit drives it
    Set = 1,
    ToggleReset = 2,
    SetReset = 3,
    Toggle = 4,
    Reset = 5,
    ToggleSet = 6,
    ResetSet = 7,  // the PWM
};
OutputMode outputMode(std::uint16_t captureControl) {
    return static_cast<OutputMode>((captureControl & Timer::kOutModeMask) >> Timer::kOutModeShift);
}
// Channel of a CCn control or CCRn offset, or kChannels.
unsigned channelOf(std::uint32_t offset, std::uint32_t first) {
    if (offset < first || (offset - first) % 2 != 0) return Timer::kChannels;
    return std::min<unsigned>((offset - first) / 2, Timer::kChannels);
}
}  // namespace

Timer::Timer(std::string name, unsigned ccr0Irq, unsigned otherIrq, FaultSink& faults,
             IrqSink& irqs)
    : Peripheral(std::move(name), faults), ccr0Irq_(ccr0Irq), otherIrq_(otherIrq), irqs_(irqs) {}

void Timer::reset() {
    ctl_ = 0;
    control_.fill(0);
    compare_.fill(0);
    captureUnread_.fill(false);
    count_ = 0;
    anchor_ = processed_ = 0;
    for (unsigned channel = 0; channel < kChannels; ++channel) setOutput(channel, false, 0);
    update();
    next_ = computeNextEvent();
    moved();
}

bool Timer::isRegister(std::uint32_t offset) {
    return offset == kControl || offset == kCounter || offset == kExpansion || offset == kVector ||
           channelOf(offset, kCaptureControl0) < kChannels ||
           channelOf(offset, kCompare0) < kChannels;
}

std::string Timer::registerName(std::uint32_t offset) const {
    if (offset == kControl) return "control";
    if (offset == kCounter) return "counter";
    if (offset == kExpansion) return "expansion";
    if (offset == kVector) return "vector";
    if (unsigned channel = channelOf(offset, kCaptureControl0); channel < kChannels) {
        return "CC" + std::to_string(channel) + " control";
    }
    if (unsigned channel = channelOf(offset, kCompare0); channel < kChannels) {
        return "CCR" + std::to_string(channel);
    }
    return "";
}

bool Timer::counting() const {
    if ((ctl_ & kSourceMask) != kSourcePeripheral) return false;
    switch (ctl_ & kModeMask) {
        case kModeUp:
            return compare_[0] != 0;
        case kModeContinuous:
            return true;
        default:
            return false;
    }
}

std::uint32_t Timer::top() const {
    return (ctl_ & kModeMask) == kModeUp ? compare_[0] : kContinuousTop;
}

std::uint16_t Timer::countAfter(std::uint64_t ticks) const {
    // With count_ 5, CCR0 9 and 7 ticks this is 12 % 10 = 2.
    return static_cast<std::uint16_t>((count_ + ticks) % (top() + 1));
}

std::uint16_t Timer::counter(Cycles at) const {
    return counting() ? countAfter(ticksAt(at)) : count_;
}

void Timer::reanchor(Cycles at) {
    // The count must be taken before anchor_ moves and under the old settings. A partly elapsed
    // tick is lost: 20 cycles at divider 8 keep 2 ticks and drop 4 cycles. Events up to this time
    // must already be processed, because processed_ skips past them.
    count_ = counter(at);
    anchor_ = processed_ = at;
}

void Timer::clampToTop() {
    // The next tick then wraps to 0, as the counter does when CCR0 drops below the count.
    if (count_ > top()) count_ = static_cast<std::uint16_t>(top());
}

Cycles Timer::computeNextEvent() const {
    if (!counting()) return kNever;
    const std::uint64_t period = top() + 1;
    const std::uint64_t now = ticksAt(processed_);
    const std::uint16_t count = countAfter(now);
    std::uint64_t soonest = period;
    auto consider = [&](std::uint32_t value) {
        // Adding the period keeps the unsigned difference from wrapping. With a period of 10 and
        // count 7, value 0 is 3 ticks away; value 7 gives distance 0, which means a full period,
        // as the counter is already there.
        const std::uint64_t distance = (value + period - count) % period;
        soonest = std::min(soonest, distance == 0 ? period : distance);
    };
    consider(0);  // the wrap
    const bool upMode = (ctl_ & kModeMask) == kModeUp;
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        // In up mode CCR0 matters even if channel 0 is capturing, because equal-0 still drives the
        // other channels' outputs.
        const bool compares = (control_[channel] & kCaptureMode) == 0 || (channel == 0 && upMode);
        if (compares && compare_[channel] <= top()) consider(compare_[channel]);
    }
    // Counted from anchor_ to stay on the divider's grid: anchor 100, divider 4, 3 ticks gone and
    // 2 to go give cycle 120.
    return anchor_ + (now + soonest) * divider();
}

void Timer::advanceTo(Cycles at) {
    for (Cycles event = next_; event <= at; event = next_) {
        processed_ = event;
        // A tick's output change can come back here through a pin and a capture input; the
        // event must not be processed twice (a toggling output would toggle back).
        next_ = kNever;
        tick(event);
        next_ = computeNextEvent();
        moved();
    }
    processed_ = std::max(processed_, at);
}

void Timer::tick(Cycles at) {
    const std::uint16_t value = countAfter(ticksAt(at));
    const bool upMode = (ctl_ & kModeMask) == kModeUp;
    const bool equal0 = value == compare_[0] && (upMode || (control_[0] & kCaptureMode) == 0);
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        const bool equalN = (control_[channel] & kCaptureMode) == 0 && compare_[channel] == value;
        if (equalN) control_[channel] |= kFlag;
        outputEvent(channel, equalN, equal0, at);
    }
    if (value == 0) ctl_ |= kOverflowFlag;  // only a wrap brings the counter to 0
    update();
}

void Timer::outputEvent(unsigned channel, bool equalN, bool equal0, Cycles at) {
    bool level = outputs_[channel];
    switch (outputMode(control_[channel])) {
        case OutputMode::OutBit:
            return;  // the output follows the OUT bit alone
        case OutputMode::Set:
            level = level || equalN;
            break;
        case OutputMode::ToggleReset:
            level = equal0 ? false : level != equalN;
            break;
        case OutputMode::SetReset:
            level = equal0 ? false : level || equalN;
            break;
        case OutputMode::Toggle:
            level = level != equalN;
            break;
        case OutputMode::Reset:
            level = level && !equalN;
            break;
        case OutputMode::ToggleSet:
            level = equal0 ? true : level != equalN;
            break;
        case OutputMode::ResetSet:
            level = equal0 ? true : level && !equalN;
            break;
    }
    setOutput(channel, level, at);
}

void Timer::setOutput(unsigned channel, bool level, Cycles at) {
    if (outputs_[channel] == level) return;
    // Stored before the listener runs, so a call back into the timer sees the new level.
    outputs_[channel] = level;
    if (outputListener_) outputListener_(channel, level, at);
}

bool Timer::selectedInput(unsigned channel) const {
    switch ((control_[channel] & kInputMask) >> kInputShift) {
        case 0:
            return inputA_[channel];
        case 3:
            return true;  // VCC
        default:
            return false;  // input B is not routed; GND
    }
}

void Timer::setCaptureInput(unsigned channel, bool level, Cycles at) {
    // Earlier events must run before the input changes. The old level is then read through the
    // selector, so a pin change on a channel set to GND or VCC is remembered but makes no edge.
    advanceTo(at);
    const bool before = selectedInput(channel);
    inputA_[channel] = level;
    inputChanged(channel, before, at);
}

void Timer::inputChanged(unsigned channel, bool before, Cycles at) {
    const bool after = selectedInput(channel);
    if (before == after || (control_[channel] & kCaptureMode) == 0) return;
    const unsigned edges = (control_[channel] & kEdgeMask) >> kEdgeShift;  // 1 rising, 2 falling
    if ((after && (edges & 1u) != 0) || (!after && (edges & 2u) != 0)) capture(channel, at);
}

void Timer::capture(unsigned channel, Cycles at) {
    // Only a guest's read of CCRn marks the value as read; clearing the channel's flag does not.
    if (captureUnread_[channel]) control_[channel] |= kCaptureOverflow;
    compare_[channel] = counter(at);
    control_[channel] |= kFlag;
    captureUnread_[channel] = true;
    update();
}

std::uint32_t Timer::read(std::uint32_t offset, const Access& access) {
    if (!isRegister(offset)) return noRegister(access);
    if (!hasWidth(access, 16, offset)) return 0;
    advanceTo(access.cycle);
    if (offset == kControl) return ctl_;
    if (offset == kCounter) return counter(access.cycle);
    if (offset == kVector) return readVector(access);
    if (offset == kExpansion) {
        notModelled(access, "the input divider expansion register");
        return 0;
    }
    if (unsigned channel = channelOf(offset, kCaptureControl0); channel < kChannels) {
        // The input level is worked out at each read and never stored in control_.
        return control_[channel] | (selectedInput(channel) ? kInputLevel : 0u);
    }
    const unsigned channel = channelOf(offset, kCompare0);
    // A debugger's read leaves the mark, so it can't hide a capture overflow from the program.
    if (access.fromGuest()) captureUnread_[channel] = false;
    return compare_[channel];
}

void Timer::write(std::uint32_t offset, const Access& access) {
    writeRegister(offset, access);
    next_ = computeNextEvent();  // the settings or the time base may have changed
    moved();
}

void Timer::writeRegister(std::uint32_t offset, const Access& access) {
    if (!isRegister(offset)) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 16, offset)) return;
    // Settles events under the old settings before the write changes them.
    advanceTo(access.cycle);
    if (offset == kControl) return writeControl(access);
    if (offset == kVector) return readOnly(access, offset);
    if (offset == kExpansion) return notModelled(access, "the input divider expansion register");
    if (offset == kCounter) {
        reanchor(access.cycle);
        count_ = static_cast<std::uint16_t>(access.value);
        clampToTop();
        return;
    }
    if (unsigned channel = channelOf(offset, kCaptureControl0); channel < kChannels) {
        return writeCaptureControl(channel, access);
    }
    writeCompare(channelOf(offset, kCompare0), access);
}

void Timer::writeControl(const Access& access) {
    // Must precede the change to ctl_, since the count so far depends on the old mode and divider.
    reanchor(access.cycle);
    const auto value = static_cast<std::uint16_t>(access.value);
    const std::uint16_t mode = value & kModeMask;
    if (mode == kModeUpDown) notModelled(access, "up/down mode");
    if (mode != kModeStop && (value & kSourceMask) != kSourcePeripheral) {
        notModelled(access, "a timer clock source other than the peripheral clock");
    }
    // Clear acts once and isn't stored: 0x0216 leaves 0x0212 in ctl_ and the count at 0.
    ctl_ = value & kControlBits;
    if ((value & kClear) != 0) count_ = 0;
    clampToTop();
    update();
}

void Timer::writeCaptureControl(unsigned channel, const Access& access) {
    const bool before = selectedInput(channel);
    control_[channel] = static_cast<std::uint16_t>(access.value & kCaptureControlBits);
    if (outputMode(control_[channel]) == OutputMode::OutBit) {
        setOutput(channel, (control_[channel] & kOutBit) != 0, access.cycle);
    }
    // Switching the input between GND and VCC is how software triggers a capture.
    inputChanged(channel, before, access.cycle);
    update();
}

void Timer::writeCompare(unsigned channel, const Access& access) {
    const auto value = static_cast<std::uint16_t>(access.value);
    // These channels don't set the period, so the time base can stay; write() finds the new next
    // event.
    if (channel != 0) {
        compare_[channel] = value;
        return;
    }
    // Must be read before CCR0 is replaced, as must the count that reanchor() takes with the old
    // period.
    const bool halted = (ctl_ & kModeMask) == kModeUp && compare_[0] == 0;
    reanchor(access.cycle);
    compare_[0] = value;
    if (halted && value != 0) count_ = 0;  // a halted up-mode timer restarts from 0
    clampToTop();
}

std::uint16_t Timer::readVector(const Access& access) {
    // Ascending order gives the lowest channel priority; channel 3 returns 6. One source is
    // cleared per read, so others stay pending for the next.
    for (unsigned channel = 1; channel < kChannels; ++channel) {
        if ((control_[channel] & (kInterruptEnable | kFlag)) == (kInterruptEnable | kFlag)) {
            if (access.fromGuest()) {
                control_[channel] &= static_cast<std::uint16_t>(~kFlag);  // cleared by this read
                update();
            }
            return static_cast<std::uint16_t>(2 * channel);
        }
    }
    if ((ctl_ & (kOverflowEnable | kOverflowFlag)) == (kOverflowEnable | kOverflowFlag)) {
        if (access.fromGuest()) {
            ctl_ &= static_cast<std::uint16_t>(~kOverflowFlag);  // cleared by this read
            update();
        }
        return kVectorOverflow;
    }
    return 0;
}

void Timer::update() {
    irqs_.setIrqLevel(ccr0Irq_,
                      (control_[0] & (kInterruptEnable | kFlag)) == (kInterruptEnable | kFlag));
    // Rebuilt from all the sources, so clearing one flag keeps the line up while another is
    // pending. Call update() after any change to a flag or an enable bit.
    bool other = (ctl_ & (kOverflowEnable | kOverflowFlag)) == (kOverflowEnable | kOverflowFlag);
    for (unsigned channel = 1; channel < kChannels; ++channel) {
        other =
            other || (control_[channel] & (kInterruptEnable | kFlag)) == (kInterruptEnable | kFlag);
    }
    irqs_.setIrqLevel(otherIrq_, other);
}

}  // namespace board
