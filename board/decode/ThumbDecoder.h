// Decodes the Thumb instructions of a Cortex-M4F (Thumb-2 with the single-precision FPU, and the
// double-precision forms an assembler can write, so that tests can name them) with Debian's
// capstone disassembler. Knows nothing of the engine: it reads the bytes it is given. Not
// thread-safe: one decoder per thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "board/decode/Instruction.h"

namespace board {

class ThumbDecoder {
  public:
    // Throws std::runtime_error when the disassembler cannot be opened.
    ThumbDecoder();
    ~ThumbDecoder();
    ThumbDecoder(const ThumbDecoder&) = delete;
    ThumbDecoder& operator=(const ThumbDecoder&) = delete;

    // The instruction whose first halfword is the start of `bytes` (little-endian, at `address`);
    // nothing when the bytes hold no instruction this core knows, or too few of them. Each call
    // stands alone: no IT state is carried from one to the next.
    std::optional<Instruction> decode(std::span<const std::uint8_t> bytes,
                                      std::uint32_t address) const;

    // The size in bytes of the instruction that starts with this halfword, known from the
    // halfword alone: its top five bits 11101, 11110 or 11111 start a 32-bit instruction.
    static unsigned sizeOf(std::uint16_t firstHalfword);

  private:
    std::size_t handle_ = 0;  // the disassembler's handle
};

}  // namespace board
