// The virtual board as a debug-link target: registers, memory, run control, breakpoints and
// watchpoints through the board's own interface for debuggers.
//
// Resources as on the core the board stands for: six hardware breakpoints (the flash patch
// unit's instruction comparators) and four watchpoints (the data watchpoint unit's comparators);
// software breakpoints have no limit, since the board never writes them into the image. A run
// advances in slices of one millisecond of simulated time at the nominal clock, so an interrupt
// from the client takes effect within one slice; paced, the slices keep simulated time with the
// wall clock, as a device's, and the pace starts afresh after the core was held.
//
// The resets the board makes itself and the faults the core takes are told as console output
// the moment a slice or step has seen them, and listed by `monitor why`.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "board/Board.h"
#include "debuglink/target.hpp"
#include "pulseboard/WallPace.h"

namespace pulseboard {

class BoardTarget final : public debuglink::Target {
  public:
    static constexpr unsigned kHardwareBreakpoints = 6;
    static constexpr unsigned kWatchpoints = 4;
    static constexpr board::Cycles kSliceCycles = 24000;

    // How long between two slices means the core was held (halted, or no client), so the pace
    // starts afresh rather than making up the time.
    static constexpr std::chrono::milliseconds kHeldAfter{50};

    explicit BoardTarget(board::Board& board, bool paced = false) : board_(board), paced_(paced) {}

    std::optional<std::uint64_t> readRegister(unsigned number) override;
    bool writeRegister(unsigned number, std::uint64_t value) override;
    debuglink::MemoryResult readMemory(std::uint32_t address, std::span<std::uint8_t> out) override;
    debuglink::MemoryResult writeMemory(std::uint32_t address,
                                        std::span<const std::uint8_t> data) override;
    debuglink::StopEvent step() override;
    std::optional<debuglink::StopEvent> resume() override;
    debuglink::PointResult insertPoint(debuglink::PointKind kind, std::uint32_t address,
                                       std::uint32_t length) override;
    bool removePoint(debuglink::PointKind kind, std::uint32_t address,
                     std::uint32_t length) override;
    void reset() override;
    std::optional<std::string> monitor(std::string_view command) override;
    std::string consoleOutput() override;

  private:
    struct Watch {
        debuglink::PointKind kind;
        std::uint32_t address;
        std::uint32_t length;
        auto operator<=>(const Watch&) const = default;
    };

    // The event for a run that ended with `reason`; nothing while the core runs on.
    std::optional<debuglink::StopEvent> eventFor(board::StopReason reason) const;
    debuglink::StopEvent watchEvent() const;
    // The stop at a fault the image took (with --stop-at-fault), with what it was.
    debuglink::StopEvent faultEvent() const;
    debuglink::StopReason breakReasonAt(std::uint32_t pc) const;
    unsigned breakpointsOf(debuglink::PointKind kind) const;
    // The cycles the next paced slice may run; 0 while the board is ahead of the clock.
    board::Cycles pacedSlice();
    std::string resetLine(const board::ResetEvent& reset) const;
    std::string faultLine(const board::FaultReport& fault) const;

    board::Board& board_;
    // Breakpoints by address and kind: the board keeps one per address, whichever kinds ask.
    std::set<std::pair<std::uint32_t, debuglink::PointKind>> breakpoints_;
    std::map<Watch, int> watches_;  // to the board's watchpoint id
    bool paced_;
    std::optional<WallPace> pace_;
    WallPace::Clock::time_point lastSlice_{};
    // What has been told: the resets so far, the cycle of the last fault (the stop at a fault,
    // made in a const path, tells it too).
    std::size_t toldResets_ = 0;
    mutable std::optional<board::Cycles> toldFault_;
};

}  // namespace pulseboard
