#include "board/bus/RamGuard.h"

#include <algorithm>

namespace board {

RamGuard::RamGuard(Range ram, Range stack, std::vector<Range> data)
    : ram_(ram), stack_(stack), data_(std::move(data)), lowestStackWrite_(stack.end) {}

bool RamGuard::write(std::uint32_t address, std::uint32_t size) {
    if (stack_.contains(address, size)) {
        lowestStackWrite_ = std::min(lowestStackWrite_, address);
        return true;
    }
    return std::any_of(data_.begin(), data_.end(),
                       [&](const Range& range) { return range.contains(address, size); });
}

}  // namespace board
