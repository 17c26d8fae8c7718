// The highest pulse frequency the image counts without loss, found by sweeping fixed-frequency
// pulse trains on the board, beside the limits its handlers' costs imply.
//
// Counting: a watchpoint on `y` stops the board right after each period step's store of the
// rate, when `x` still holds the window's edge count. Summed over the windows after the first,
// the counts must equal the edges the source delivered in that time, corrected by the edge
// that may wait in the pulse flag at either end.
//
// Phase: where the edges fall against the period step decides whether two of them meet one
// stretch of the other handlers. At a multiple of 500 Hz a window holds a whole number of
// pulses and every window sees the same phase, so each frequency is run slightly above its
// grid value: the phase then walks once through a whole pulse period over the windows.
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"

namespace boardbench {
namespace {

using board::StopReason;

constexpr double kWindowsSeconds = 0.2;  // 100 windows per frequency
// Moves the phase by 1 % of a pulse period per 2 ms window: one period over the 100 windows.
constexpr double kPhaseWalkHz = 1 / kWindowsSeconds;
constexpr double kCoarseStepHz = 25'000;
constexpr double kMaxHz = 2'000'000;
constexpr double kResolutionHz = 250;
constexpr std::uint32_t kPort4Flags = 0x40004C3D;
constexpr std::uint8_t kPulseFlag = 1u << 4;

struct SweepPoint {
    double gridHz = 0;
    double hz = 0;  // what the source ran at
    std::int64_t counted = 0, delivered = 0;
    bool lossless() const { return counted == delivered; }
};

SweepPoint countAt(double gridHz) {
    const double hz = gridHz + kPhaseWalkHz;
    const auto board = bootedBoard(hz);
    const std::uint32_t y = symbolAddress(*board, "y");
    board->addWatchpoint(y, sizeof(float), board::WatchKind::Write);
    const board::Cycles end = board->cycles() + board->cyclesFor(kWindowsSeconds);
    SweepPoint point{gridHz, hz};
    double first = -1, last = 0;
    bool firstWaiting = false, lastWaiting = false;
    while (board->cycles() < end) {
        const StopReason reason = board->runFor(end - board->cycles());
        if (reason == StopReason::TimeReached) break;
        expectStop(*board, reason, StopReason::Watchpoint);
        // An edge waiting in the flag has come already but counts towards the next window.
        const bool waiting = (board->readMemory(kPort4Flags, 1)[0] & kPulseFlag) != 0;
        if (first < 0) {
            first = board->seconds();  // this window began before the pulses were counted
            firstWaiting = waiting;
            continue;
        }
        point.counted += board->read<std::uint32_t>("x");
        last = board->seconds();
        lastWaiting = waiting;
    }
    point.counted += (lastWaiting ? 1 : 0) - (firstWaiting ? 1 : 0);
    // The source's rising edges come at whole cycles of its phase, hz * t.
    point.delivered = static_cast<std::int64_t>(std::floor(hz * last) - std::floor(hz * first));
    return point;
}

void printPoint(const SweepPoint& point) {
    std::printf("  %10.3f kHz  counted %8lld of %8lld edges  %s\n", point.hz / 1000,
                static_cast<long long>(point.counted), static_cast<long long>(point.delivered),
                point.lossless() ? "no loss" : "LOSS");
}

}  // namespace

void measurePulseLimit(const HandlerCosts& costs) {
    std::printf(
        "=== highest pulse frequency counted without loss (sweep on the board, %.1f s of\n"
        "    windows per frequency, the phase walking once through a pulse period)\n",
        kWindowsSeconds);
    SweepPoint good, bad;
    for (double hz = kCoarseStepHz; hz <= kMaxHz; hz += kCoarseStepHz) {
        const SweepPoint point = countAt(hz);
        printPoint(point);
        if (!point.lossless()) {
            bad = point;
            break;
        }
        good = point;
    }
    if (bad.gridHz == 0) {
        std::printf("  no loss up to %.0f kHz\n\n", kMaxHz / 1000);
        return;
    }
    std::printf("  bisecting:\n");
    while (bad.gridHz - good.gridHz > kResolutionHz) {
        const double hz =
            std::round((good.gridHz + bad.gridHz) / 2 / kResolutionHz) * kResolutionHz;
        const SweepPoint point = countAt(hz);
        printPoint(point);
        (point.lossless() ? good : bad) = point;
    }
    std::printf(
        "  measured: no loss up to %.3f kHz (an edge every %.1f cycles); loss from %.3f kHz\n",
        good.hz / 1000, 24e6 / good.hz, bad.hz / 1000);

    const double clock = 24e6;
    const double perEdge = costs.edge.perRun();
    const double periodChain = costs.channel1.perRun() + costs.periodSample.perRun();
    const double otherLoad = 500 * periodChain + 1000 * costs.timer2.perRun();
    std::printf("  implied by the handlers' cost on the board (%.0f MHz):\n", clock / 1e6);
    std::printf("    throughput: (%.0f - %.0f other cycles/s) / %.1f cycles per edge = %.1f kHz\n",
                clock, otherLoad, perEdge, (clock - otherLoad) / perEdge / 1000);
    // The worst case: an edge sets the flag as the longest stretch begins; its handler starts
    // by a tail-chain after the stretch and clears the flag; an edge before that is lost.
    const double exposed = costs.longestStretch +
                           static_cast<double>(board::ExceptionUnit::kTailChainCycles) +
                           costs.edgeCyclesToClear;
    std::printf(
        "    waiting: the pulse flag holds one edge; the longest stretch of other handlers\n"
        "             (%.0f cycles), the tail-chain into port4_ISR_handler (%llu) and its\n"
        "             instructions up to its flag clear (%.0f) leave %.0f cycles in which a\n"
        "             second edge is lost: %.1f kHz\n\n",
        costs.longestStretch,
        static_cast<unsigned long long>(board::ExceptionUnit::kTailChainCycles),
        costs.edgeCyclesToClear, exposed, clock / exposed / 1000);
}

}  // namespace boardbench
