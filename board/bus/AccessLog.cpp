/*
 * Holds peripheral accesses in a queue bounded from the front, and renders them as text. Both a
 * full queue and a lowered capacity discard the oldest record first and count it as dropped.
 */
#include "board/bus/AccessLog.h"

#include <cstdio>

namespace board {

void AccessLog::keep(const AccessRecord& record) {
    // Must come before the full check: with capacity 0 an empty queue already counts as full, and
    // pop_front on an empty deque is undefined.
    if (capacity_ == 0) {
        ++dropped_;
        return;
    }
    if (records_.size() == capacity_) {
        records_.pop_front();
        ++dropped_;
    }
    records_.push_back(record);
}

const std::deque<AccessRecord>& AccessLog::records() const {
    if (!enabled_) {
        throw BoardError(
            "the access log is off: a board records peripheral accesses only when its options "
            "ask for it (BoardOptions::logAccesses)");
    }
    return records_;
}

void AccessLog::clear() {
    records_.clear();
    dropped_ = 0;
}

void AccessLog::setCapacity(std::size_t capacity) {
    capacity_ = capacity;
    while (records_.size() > capacity_) {
        records_.pop_front();
        ++dropped_;
    }
}

std::string AccessLog::format(const std::function<std::string(std::uint32_t)>& nameOf) const {
    std::string text;
    char line[160];
    // Going through records() makes format throw as well while the log is off, instead of
    // returning empty text.
    for (const auto& record : records()) {
        std::snprintf(line, sizeof line, "%10llu  pc %08x  %s  %08x  %2u-bit  %0*x  %s\n",
                      static_cast<unsigned long long>(record.cycle), record.pc,
                      record.write ? "write" : "read ", record.address, record.width,
                      static_cast<int>(record.width / 4), record.value,
                      nameOf(record.address).c_str());
        text += line;
    }
    return text;
}

}  // namespace board
