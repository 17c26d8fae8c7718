// The program as the board sees it in its ELF file: the bytes to place in memory, the data
// sections, the stack, and the symbols by name. Read with the shared ELF reader.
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

class ProgramImage {
  public:
    // The symbols that bound the program's stack; the image's linker script defines them.
    static constexpr const char* kStackBottom = "stack_bottom";
    static constexpr const char* kStackTop = "stack_top";

    // Reads the file. Throws BoardError when it is missing, not a 32-bit little-endian Arm ELF,
    // or lacks the stack's symbols.
    explicit ProgramImage(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    const std::vector<Segment>& segments() const { return segments_; }
    // Allocated, writable sections (initialised and zero-initialised data) at their run addresses.
    const std::vector<Range>& dataRanges() const { return dataRanges_; }
    // [stack_bottom, stack_top): the program's stack.
    const Range& stack() const { return stack_; }

    std::optional<Symbol> find(const std::string& name) const;
    // Throws BoardError when the image has no such symbol.
    const Symbol& symbol(const std::string& name) const;
    // The function or label at an address (the Thumb bit ignored), if one starts there.
    std::optional<std::string> nameAt(std::uint32_t address) const;

  private:
    std::filesystem::path path_;
    std::vector<Segment> segments_;
    std::vector<Range> dataRanges_;
    std::map<std::string, Symbol> symbols_;
    Range stack_;
};

}  // namespace board
