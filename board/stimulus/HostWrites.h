// Writes to memory at given times, as a debugger on the debug link makes them: between two
// instructions, without the program's involvement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/time/Timebase.h"

namespace board {

class Emulator;

struct HostWrite {
    double seconds = 0;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

class HostWrites final : public EventSource {
  public:
    HostWrites(Emulator& emulator, const Timebase& timebase)
        : EventSource(timebase), emulator_(emulator), timebase_(timebase) {}

    // Keeps the writes in time order; writes at the same time keep the order they were added in.
    void add(HostWrite write);
    void restart() {
        cursor_ = 0;
        forget();
    }

    Cycles nextEvent() const override;
    void advanceTo(Cycles at) override;

  private:
    // The next write's time is converted again at the next ask.
    void forget() {
        generation_ = ~std::uint64_t{0};
        moved();
    }

    Emulator& emulator_;
    const Timebase& timebase_;
    std::vector<HostWrite> writes_;
    std::size_t cursor_ = 0;
    // The next write's time in cycles, converted at the timebase generation noted with it: the
    // scheduler asks after every guest access.
    mutable Cycles nextCycle_ = kNever;
    mutable std::uint64_t generation_ = ~std::uint64_t{0};
};

}  // namespace board
