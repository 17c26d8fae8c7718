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

// How the board found the program's stack, in the order it tries: the first that the image
// supports wins.
enum class StackRule {
    StackSymbols,       // stack_bottom and stack_top
    LimitAndTop,        // __StackLimit and __StackTop
    EstackAndSize,      // _estack, and _Min_Stack_Size below it
    EstackToData,       // _estack down to the end of the RAM data below it
    InitialStackToData  // the vector table's initial stack pointer down to the RAM data below it
};

// A short name for reports ("stack_bottom/stack_top", ..., "vector table").
const char* name(StackRule rule);

class ProgramImage {
  public:
    // The symbols that bound the program's stack; the image's linker script defines them.
    static constexpr const char* kStackBottom = "stack_bottom";
    static constexpr const char* kStackTop = "stack_top";

    // Reads the file for a chip with RAM at `ram`. Throws BoardError when it is missing, not a
    // 32-bit little-endian Arm ELF, its initial stack pointer lies outside RAM, or no rule finds
    // a stack inside RAM.
    ProgramImage(const std::filesystem::path& path, Range ram);

    const std::filesystem::path& path() const { return path_; }
    const std::vector<Segment>& segments() const { return segments_; }
    // Allocated, writable sections (initialised and zero-initialised data) at their run addresses.
    const std::vector<Range>& dataRanges() const { return dataRanges_; }
    // [bottom, top): the program's stack, and the rule that found it.
    const Range& stack() const { return stack_; }
    StackRule stackRule() const { return stackRule_; }
    // The first word of the vector table at address 0, when the image has one.
    std::optional<std::uint32_t> initialStackPointer() const { return initialStack_; }

    std::optional<Symbol> find(const std::string& name) const;
    // Throws BoardError when the image has no such symbol.
    const Symbol& symbol(const std::string& name) const;
    // The function or label at an address (the Thumb bit ignored), if one starts there.
    std::optional<std::string> nameAt(std::uint32_t address) const;

  private:
    void findStack(Range ram);
    // Where a stack that starts at `top` can go down to: the start of a RAM section that ends
    // at `top` (a linker script's reservation for the stack itself), else the highest end of a
    // RAM section below `top` (the stack may grow until it meets the data), else RAM's start.
    std::uint32_t stackBottomBelow(std::uint32_t top, Range ram) const;

    std::filesystem::path path_;
    std::vector<Segment> segments_;
    std::vector<Range> dataRanges_;
    std::map<std::string, Symbol> symbols_;
    std::optional<std::uint32_t> initialStack_;
    Range stack_;
    StackRule stackRule_ = StackRule::StackSymbols;
};

}  // namespace board
