// A copy of an ELF image with the first bytes of one of its functions replaced, as a debugger
// would patch the flash: for the command line, which takes a file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Files.h"
#include "elfimage/elf_image.hpp"

namespace boardcli {

// Writes `to`: the image at `from` with `bytes` at the start of `function`. The function's
// section is found in the file by its contents, which must occur there once.
inline void writePatchedImage(const std::string& from, const std::filesystem::path& to,
                              const std::string& function, std::span<const std::uint8_t> bytes) {
    const elfimage::ElfImage image(from);
    const elfimage::Symbol* symbol = image.findSymbol(function);
    ASSERT_NE(symbol, nullptr) << function;
    const std::uint32_t address = symbol->value & ~1u;  // the Thumb bit
    const elfimage::Section* section = image.sectionContaining(address);
    ASSERT_NE(section, nullptr) << function;
    std::string file = qbtest::readFile(from);
    const std::vector<std::uint8_t>& contents = section->bytes;
    const auto same = [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; };
    const auto found =
        std::search(file.begin(), file.end(), contents.begin(), contents.end(), same);
    ASSERT_NE(found, file.end()) << section->name;
    ASSERT_EQ(std::search(found + 1, file.end(), contents.begin(), contents.end(), same),
              file.end())
        << section->name << " occurs twice";
    auto at = found + static_cast<std::ptrdiff_t>(address - section->address);
    for (const std::uint8_t byte : bytes) *at++ = static_cast<char>(byte);
    qbtest::writeFile(to, file);
}

}  // namespace boardcli
