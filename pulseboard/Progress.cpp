#include "pulseboard/Progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace pulseboard {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Before this much wall-clock time the rate is too unsteady for an estimate worth showing.
constexpr double kEstimateAfterSeconds = 2;

// "  about 4 min 10 s left", from the pace so far; empty while there is no good estimate.
std::string timeLeft(double wallSeconds, double simulated, double end) {
    if (wallSeconds < kEstimateAfterSeconds || simulated <= 0 || simulated >= end) return {};
    const long left = std::lround((end - simulated) * wallSeconds / simulated);
    char text[64];
    if (left >= 3600) {
        std::snprintf(text, sizeof text, "  about %ld h %ld min left", left / 3600,
                      left % 3600 / 60);
    } else if (left >= 60) {
        std::snprintf(text, sizeof text, "  about %ld min %ld s left", left / 60, left % 60);
    } else {
        std::snprintf(text, sizeof text, "  about %ld s left", left);
    }
    return text;
}

}  // namespace

Progress::Progress(std::FILE* stream, double endSeconds, bool firmware)
    : stream_(stream),
      endSeconds_(endSeconds),
      inPlace_(isatty(fileno(stream)) == 1),
      firmware_(firmware),
      started_(std::chrono::steady_clock::now()) {}

void Progress::update(const board::Board& board) {
    if (inPlace_) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastShown_ < kRedrawInterval) return;
        lastShown_ = now;
        show(board);
        return;
    }
    const long whole = std::lround(std::floor(board.seconds()));
    if (whole <= lastWholeSecond_) return;
    lastWholeSecond_ = whole;
    show(board);
}

void Progress::finish(const board::Board& board) {
    if (inPlace_ || board.seconds() != lastShownSeconds_) show(board);
    if (inPlace_) std::fputc('\n', stream_);
    std::fflush(stream_);
}

void Progress::show(const board::Board& board) {
    lastShownSeconds_ = board.seconds();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (!firmware_) {
        std::fprintf(stream_, "%s%7.3f s of %.3f s%s%s", inPlace_ ? "\r" : "", board.seconds(),
                     endSeconds_, timeLeft(wall, board.seconds(), endSeconds_).c_str(),
                     inPlace_ ? "\x1b[K" : "\n");
        std::fflush(stream_);
        return;
    }
    const bool recording = board.read<std::uint8_t>("t") == 1;
    std::fprintf(stream_, "%s%7.3f s of %.3f s  %-9s  o = %4u  y = %.9g%s%s", inPlace_ ? "\r" : "",
                 board.seconds(), endSeconds_, recording ? "recording" : "idle",
                 board.read<std::uint32_t>("o"), static_cast<double>(board.read<float>("y")),
                 timeLeft(wall, board.seconds(), endSeconds_).c_str(), inPlace_ ? "\x1b[K" : "\n");
    std::fflush(stream_);
}

}  // namespace pulseboard
