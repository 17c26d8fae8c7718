// The record of every peripheral access the guest made: time, PC, direction, address, width, value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "board/Types.h"

namespace board {

struct AccessRecord {
    Cycles cycle = 0;
    std::uint32_t pc = 0;
    bool write = false;
    std::uint32_t address = 0;
    unsigned width = 0;       // bits
    std::uint32_t value = 0;  // written, or read back

    bool operator==(const AccessRecord&) const = default;
};

// Keeps the most recent `capacity` records; older ones are dropped and counted, so a long run
// cannot exhaust memory while a set-up sequence is always kept whole.
//
// A log can be switched off, as the board's is unless its user asks for it: a run that nobody
// reads the log of should not pay for it. A switched-off log keeps nothing, and asking it for
// its records is a mistake of the caller that throws, so a test cannot pass on an empty log.
class AccessLog {
  public:
    static constexpr std::size_t kDefaultCapacity = 1u << 20;

    explicit AccessLog(bool enabled = true) : enabled_(enabled) {}

    bool enabled() const { return enabled_; }
    // Switching keeps what was recorded; records made while off are not counted as dropped.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Ignored while the log is off.
    void add(const AccessRecord& record) {
        if (enabled_) keep(record);
    }
    // Throws BoardError while the log is off.
    const std::deque<AccessRecord>& records() const;
    std::size_t dropped() const { return dropped_; }
    void clear();
    void setCapacity(std::size_t capacity);

    // One line per record: "cycle pc R/W address width value name"; name comes from `nameOf`.
    std::string format(const std::function<std::string(std::uint32_t)>& nameOf) const;

  private:
    void keep(const AccessRecord& record);

    bool enabled_;
    std::deque<AccessRecord> records_;
    std::size_t capacity_ = kDefaultCapacity;
    std::size_t dropped_ = 0;
};

}  // namespace board
