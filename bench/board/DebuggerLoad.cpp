// A debugger's load into flash as it reaches the board through the debug link: one word at a
// time, each write followed by what the board relearns of the code.
#include <cstdio>

#include "BenchSupport.h"

namespace boardbench {

void measureDebuggerLoad(std::size_t bytes, int runs) {
    std::printf("=== a debugger's load: %zu bytes into flash, a word a write, median of %d runs\n",
                bytes, runs);
    std::vector<double> walls;
    for (int k = 0; k < runs; ++k) {
        board::Board board(PULSETACH_ELF);
        // The image's own code, again and again: instructions to decode, as in a real load.
        const std::vector<std::uint8_t>& code = board.image().segments().front().bytes;
        const auto words = static_cast<std::uint32_t>(code.size() & ~std::size_t{3});
        const Clock::time_point start = Clock::now();
        for (std::uint32_t at = 0; at + 4 <= bytes; at += 4) {
            board.writeMemory(at, std::span(code).subspan(at % words, 4));
        }
        walls.push_back(secondsSince(start));
    }
    const double wall = median(walls);
    std::printf("  %8.3f s  %10.1f KB/s\n\n", wall, static_cast<double>(bytes) / 1024 / wall);
}

}  // namespace boardbench
