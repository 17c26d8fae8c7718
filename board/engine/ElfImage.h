// The program image: the loadable segments and the symbol table of an Arm ELF file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/Types.h"

namespace board {

struct Symbol {
    std::string name;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    bool isObject = false;  // a variable (as opposed to a function or a label)
};

// Bytes to place at a physical address, as a flash programmer would write them.
struct Segment {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

class ElfImage {
  public:
    // Reads the file; throws BoardError when it is missing or not a 32-bit little-endian Arm ELF.
    explicit ElfImage(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    const std::vector<Segment>& segments() const { return segments_; }
    // Allocated, writable sections (initialised and zero-initialised data) at their run addresses.
    const std::vector<Range>& dataRanges() const { return dataRanges_; }

    std::optional<Symbol> find(const std::string& name) const;
    // Throws BoardError when the image has no such symbol.
    const Symbol& symbol(const std::string& name) const;

  private:
    void readSegments(void* elf);
    void readSections(void* elf);

    std::filesystem::path path_;
    std::vector<Segment> segments_;
    std::vector<Range> dataRanges_;
    std::map<std::string, Symbol> symbols_;
};

}  // namespace board
