// The pulsetach image as built, and the board facts the image checks hold it to.
#pragma once

#include <cstdint>
#include <string_view>

#include "elfimage/elf_image.hpp"

namespace image {

// The board's memory, as the device has it.
constexpr std::uint32_t flashBase = 0x0000'0000;
constexpr std::uint32_t flashSize = 256 * 1024;
constexpr std::uint32_t ramBase = 0x2000'0000;
constexpr std::uint32_t ramSize = 64 * 1024;
constexpr std::uint32_t ramEnd = ramBase + ramSize;
constexpr std::uint32_t stackSize = 512;
constexpr std::uint32_t stackBottom = ramEnd - stackSize;
constexpr std::uint32_t vectorCount = 80;
constexpr std::uint32_t vectorTableBytes = vectorCount * 4;

inline bool inFlash(std::uint32_t begin, std::uint32_t end) {
    return begin >= flashBase && end <= flashBase + flashSize && begin <= end;
}
inline bool inRam(std::uint32_t begin, std::uint32_t end) {
    return begin >= ramBase && end <= ramEnd && begin <= end;
}

// pulsetach.elf, read once per test program.
const elfimage::ElfImage& pulsetach();

// The symbol of that name; throws std::runtime_error when the image has none.
const elfimage::Symbol& symbol(std::string_view name);

// The address of a function's first instruction (its symbol value without the Thumb bit).
std::uint32_t codeAddress(const elfimage::Symbol& function);

}  // namespace image
