// Puts a program image into the engine's memory as a flash programmer and a power-up would:
// every RAM byte set to a fill value, then each loadable segment at its load address.
#pragma once

#include <cstdint>

#include "board/Types.h"

namespace board {

class Emulator;
class ProgramImage;

// Returns the part of flash the image occupies (empty when none). Throws BoardError for a
// segment outside flash and RAM.
Range loadImage(Emulator& emulator, const ProgramImage& image, Range flash, Range ram,
                std::uint8_t ramFill);

}  // namespace board
