#include "board/engine/ImageLoader.h"

#include <vector>

#include "board/engine/Emulator.h"
#include "board/image/ProgramImage.h"

namespace board {

Range loadImage(Emulator& emulator, const ProgramImage& image, Range flash, Range ram,
                std::uint8_t ramFill) {
    const std::vector<std::uint8_t> fill(ram.end - ram.begin, ramFill);
    emulator.write(ram.begin, fill.data(), fill.size());
    Range code;
    for (const Segment& segment : image.segments()) {
        const auto size = static_cast<std::uint32_t>(segment.bytes.size());
        // A segment must fit wholly in one region; those before it have already been written when
        // this throws.
        if (!flash.contains(segment.address, size) && !ram.contains(segment.address, size)) {
            throw BoardError("ELF " + image.path().string() + ": segment at " +
                             hex(segment.address) + " lies outside flash and RAM");
        }
        emulator.write(segment.address, segment.bytes.data(), segment.bytes.size());
        // RAM segments are loaded but do not widen the result.
        if (!flash.contains(segment.address)) continue;
        code = code.hull({segment.address, segment.address + size});
    }
    return code;
}

}  // namespace board
