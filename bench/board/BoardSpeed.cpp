// The board's own speed: simulated seconds per wall-clock second for a full record (reset,
// set-up and 5999 windows) with pulses at a fixed frequency.
#include <cstdio>
#include <optional>

#include "BenchSupport.h"

namespace boardbench {
namespace {

// From the idle loop (about 10 ms after reset) past the step that stores i[5999] (12.008 s),
// before the step that ends the record (12.010 s).
constexpr double kRecordSeconds = 11.999;
constexpr std::uint32_t kLastIndex = 5999;

struct SpeedRun {
    double wallSeconds = 0, simulatedSeconds = 0;
    std::uint64_t instructions = 0, idleJumps = 0;
};

SpeedRun fullRecord(double hz) {
    const Clock::time_point start = Clock::now();
    const auto board = bootedBoard(hz);
    expectStop(*board, board->runForSeconds(kRecordSeconds), board::StopReason::TimeReached);
    SpeedRun run{secondsSince(start), board->seconds(), board->instructions(), board->idleJumps()};
    if (board->read<std::uint32_t>("o") != kLastIndex || board->read<std::uint8_t>("t") != 1) {
        throw board::BoardError("the run did not end with a full record (o = " +
                                std::to_string(board->read<std::uint32_t>("o")) + ")");
    }
    return run;
}

// The host tree builds with the sanitizers, which slow the board down several times.
#ifdef __SANITIZE_ADDRESS__
constexpr const char* kBuild = "this build has AddressSanitizer and UBSan on";
#else
constexpr const char* kBuild = "this build has no sanitizers";
#endif

}  // namespace

void profileRun(double pulseHz, double seconds) {
    const auto board = bootedBoard(pulseHz);
    expectStop(*board, board->runForSeconds(seconds), board::StopReason::TimeReached);
    std::printf("%llu instructions in %.3f s simulated\n",
                static_cast<unsigned long long>(board->instructions()), board->seconds());
}

void measureBoardSpeed(const std::vector<double>& pulseHz, int runs) {
    std::printf(
        "=== board speed: a full record (reset to i[5999]), min and median of %d runs\n"
        "    (%s; times real time: simulated s per wall s;\n"
        "    per pulse: the least wall time above the idle record's, over its pulses)\n",
        runs, kBuild);
    std::printf("  %10s  %10s  %17s  %21s  %12s  %14s  %12s\n", "pulses", "simulated",
                "wall min, median", "times real time", "instructions", "instructions/s",
                "per pulse");
    std::optional<double> idleWall;
    for (const double hz : pulseHz) {
        std::vector<double> walls;
        SpeedRun run;
        for (int k = 0; k < runs; ++k) {
            run = fullRecord(hz);
            walls.push_back(run.wallSeconds);
        }
        const double fastest = *std::min_element(walls.begin(), walls.end());
        const double wall = median(walls);
        if (hz == 0) idleWall = fastest;
        char perPulse[32] = "";
        if (hz > 0 && idleWall) {
            std::snprintf(perPulse, sizeof perPulse, "%.0f ns",
                          (fastest - *idleWall) / (hz * run.simulatedSeconds) * 1e9);
        }
        std::printf("  %6.0f kHz  %8.3f s  %6.3f, %6.3f s  %9.1f, %9.1f  %12llu  %12.2f M  %12s\n",
                    hz / 1000, run.simulatedSeconds, fastest, wall, run.simulatedSeconds / fastest,
                    run.simulatedSeconds / wall, static_cast<unsigned long long>(run.instructions),
                    static_cast<double>(run.instructions) / wall / 1e6, perPulse);
    }
    std::printf("\n");
}

}  // namespace boardbench
