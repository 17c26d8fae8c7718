// How long the image's start-up leaves the watchdog running: the cycles from reset to each
// function's first write of the watchdog's control register, against the interval it runs with
// out of reset.
#include <cstdio>
#include <optional>

#include "BenchSupport.h"

namespace boardbench {
namespace {
constexpr std::uint32_t kWatchdogControl = 0x4000480C;
// Dividing a write's cycle by this gives the share of the interval used: a write at cycle 8192 of
// 32768 prints as 25.0 %.
constexpr board::Cycles kResetInterval = board::Cycles{1} << 15;

// Empty when the function itself made no such write; an image without the function throws instead,
// so the two cases stay apart.
std::optional<board::Cycles> firstWatchdogWrite(const board::Board& board, const char* function) {
    const auto symbol = board.image().find(function);
    if (!symbol) throw board::BoardError(std::string("the image has no function ") + function);
    // Bit 0 of a function symbol marks Thumb code and is not part of the address, so it is cleared
    // before the comparison with logged pcs.
    const std::uint32_t begin = symbol->address & ~1u;
    for (const board::AccessRecord& record : board.accessLog().records()) {
        // The pc range is half-open and covers the function's own body only: a write made by a
        // function it calls is not counted as its own.
        if (record.write && record.address == kWatchdogControl && record.pc >= begin &&
            record.pc < begin + symbol->size) {
            return record.cycle;
        }
    }
    return std::nullopt;
}
}  // namespace

void measureStartUp() {
    board::BoardOptions options;
    // firstWatchdogWrite searches only the access log, so logging has to be on before the run from
    // reset begins.
    options.logAccesses = true;
    board::Board board(PULSETACH_ELF, options);
    expectStop(board, board.runUntilIdle(), board::StopReason::Idle);
    std::printf(
        "=== start-up: cycles from reset to the first watchdog write, against its reset\n"
        "    interval of %llu cycles (2^15)\n",
        static_cast<unsigned long long>(kResetInterval));
    for (const char* function : {"startupPreInit", "main"}) {
        const std::optional<board::Cycles> at = firstWatchdogWrite(board, function);
        if (!at) {
            std::printf("  %-16s none\n", function);
            continue;
        }
        std::printf("  %-16s %8llu cycles  %5.1f %% of the interval\n", function,
                    static_cast<unsigned long long>(*at),
                    100.0 * static_cast<double>(*at) / static_cast<double>(kResetInterval));
    }
    std::printf("  watchdog resets before the idle loop: %zu\n\n", board.resets().size());
}

}  // namespace boardbench
