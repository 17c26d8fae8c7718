#include "pulseboard/Progress.h"

#include <unistd.h>

#include <cmath>

namespace pulseboard {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(std::FILE* stream, double endSeconds)
    : stream_(stream), endSeconds_(endSeconds), inPlace_(isatty(fileno(stream)) == 1) {}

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
    show(board);
    if (inPlace_) std::fputc('\n', stream_);
    std::fflush(stream_);
}

void Progress::show(const board::Board& board) {
    const bool recording = board.read<std::uint8_t>("t") == 1;
    std::fprintf(stream_, "%s%7.3f s of %.3f s  %-9s  o = %4u  y = %.9g%s", inPlace_ ? "\r" : "",
                 board.seconds(), endSeconds_, recording ? "recording" : "idle",
                 board.read<std::uint32_t>("o"), static_cast<double>(board.read<float>("y")),
                 inPlace_ ? "\x1b[K" : "\n");
    std::fflush(stream_);
}

}  // namespace pulseboard
