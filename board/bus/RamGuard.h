// Watches the program's writes to RAM: a write outside the image's data sections (its variables)
// and the stack is a fault of the program; writes into the stack give the deepest stack use.
#pragma once

#include <cstdint>
#include <vector>

#include "board/Types.h"

namespace board {

class RamGuard {
  public:
    RamGuard(Range ram, Range stack, std::vector<Range> data);

    // Notes a write of `size` bytes; false when it falls outside the allowed ranges.
    bool write(std::uint32_t address, std::uint32_t size);
    void reset() { lowestStackWrite_ = stack_.end; }

    const Range& ram() const { return ram_; }
    const Range& stack() const { return stack_; }
    const std::vector<Range>& data() const { return data_; }
    // Bytes below the top of the stack that have been written; 0 before any push.
    std::uint32_t deepestStack() const { return stack_.end - lowestStackWrite_; }

  private:
    Range ram_, stack_;
    std::vector<Range> data_;
    std::uint32_t lowestStackWrite_;
};

}  // namespace board
