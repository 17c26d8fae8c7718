#include "board/stimulus/HostWrites.h"

#include <algorithm>

#include "board/engine/Emulator.h"

namespace board {

void HostWrites::add(HostWrite write) {
    auto where = std::upper_bound(
        writes_.begin() + static_cast<std::ptrdiff_t>(cursor_), writes_.end(), write.seconds,
        [](double seconds, const HostWrite& w) { return seconds < w.seconds; });
    writes_.insert(where, std::move(write));
    forget();
}

Cycles HostWrites::nextEvent() const {
    if (generation_ != timebase_.generation()) {
        generation_ = timebase_.generation();
        nextCycle_ =
            cursor_ < writes_.size() ? timebase_.cyclesAt(writes_[cursor_].seconds) : kNever;
    }
    return nextCycle_;
}

void HostWrites::advanceTo(Cycles at) {
    while (nextEvent() <= at) {
        const HostWrite& write = writes_[cursor_++];
        forget();
        emulator_.write(write.address, write.bytes.data(), write.bytes.size());
    }
}

}  // namespace board
