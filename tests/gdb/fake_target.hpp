// A stand-in target for testing the server without the board: 64 KB of "flash" at 0 and of RAM
// at 0x20000000, and a program of 2-byte instructions looping over kLoopStart..kLoopEnd in which
// the instruction at kReadPc reads kInputAddress and the one at kWritePc adds 1 to the word at
// kCounterAddress. Breakpoints stop before an instruction, watchpoints after the access, like
// the board's. Counters are atomic so a test thread may look while the server thread runs it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "debuglink/target.hpp"

namespace debuglink::testing {

class FakeTarget : public Target {
  public:
    static constexpr std::uint32_t kFlashBase = 0x00000000;
    static constexpr std::uint32_t kRamBase = 0x20000000;
    static constexpr std::uint32_t kRegionSize = 0x10000;
    static constexpr std::uint32_t kLoopStart = 0x100;
    static constexpr std::uint32_t kLoopEnd = 0x110;  // one past the last instruction
    static constexpr std::uint32_t kReadPc = 0x106;
    static constexpr std::uint32_t kWritePc = 0x10A;
    static constexpr std::uint32_t kInputAddress = 0x20000200;
    static constexpr std::uint32_t kCounterAddress = 0x20000100;
    static constexpr std::uint32_t kFaultPc = 0x200;  // executing here is a "guest error"
    static constexpr std::uint32_t kSliceInstructions = 1000;
    static constexpr unsigned kHardwareBreakpoints = 6;
    static constexpr unsigned kWatchpoints = 4;

    FakeTarget();

    std::optional<std::uint64_t> readRegister(unsigned number) override;
    bool writeRegister(unsigned number, std::uint64_t value) override;
    MemoryResult readMemory(std::uint32_t address, std::span<std::uint8_t> out) override;
    MemoryResult writeMemory(std::uint32_t address, std::span<const std::uint8_t> data) override;
    StopEvent step() override;
    std::optional<StopEvent> resume() override;
    PointResult insertPoint(PointKind kind, std::uint32_t address, std::uint32_t length) override;
    bool removePoint(PointKind kind, std::uint32_t address, std::uint32_t length) override;
    void reset() override;
    std::optional<std::string> monitor(std::string_view command) override;

    std::uint64_t executed() const { return executed_.load(); }
    std::uint64_t resumeCalls() const { return resumeCalls_.load(); }
    std::size_t pointsInserted() const { return insertedCount_.load(); }

  private:
    struct Point {
        PointKind kind;
        std::uint32_t address;
        std::uint32_t length;
        auto operator<=>(const Point&) const = default;
    };

    std::uint8_t* locate(std::uint32_t address, std::uint32_t length);
    // Executes the instruction at pc; a watch event when it touched a watched range.
    std::optional<StopEvent> execute();
    std::optional<StopEvent> watchHit(std::uint32_t address, bool write) const;
    unsigned countOf(bool watch) const;

    std::array<std::uint64_t, 40> registers_{};
    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> ram_;
    std::set<Point> points_;
    std::atomic<std::uint64_t> executed_{0};
    std::atomic<std::uint64_t> resumeCalls_{0};
    std::atomic<std::size_t> insertedCount_{0};
};

}  // namespace debuglink::testing
