#include "board/image/ProgramImage.h"

#include <elf.h>

#include <algorithm>
#include <stdexcept>

#include "elfimage/elf_image.hpp"

namespace board {
namespace {

constexpr std::uint32_t kVectorTable = 0;  // where the core reads the initial stack pointer

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
    throw BoardError("ELF " + path.string() + ": " + what);
}

elfimage::ElfImage read(const std::filesystem::path& path) {
    try {
        return elfimage::ElfImage(path.string());
    } catch (const std::runtime_error& error) {
        throw BoardError(error.what());
    }
}

// Untyped symbols are kept because labels and linker-script symbols often carry no type. Absolute
// symbols pass too, since only SHN_UNDEF is refused.
bool isNamedDefinition(const elfimage::Symbol& symbol) {
    const bool kept =
        symbol.type == STT_OBJECT || symbol.type == STT_FUNC || symbol.type == STT_NOTYPE;
    return kept && !symbol.name.empty() && symbol.sectionIndex != SHN_UNDEF;
}

// Built by appending: GCC 12 at -O3 raises a false -Wrestrict on `"[" + hex(...)`.
std::string describe(Range range) {
    std::string text = "[";
    text += hex(range.begin);
    text += ", ";
    text += hex(range.end);
    text += ")";
    return text;
}

}  // namespace

const char* name(StackRule rule) {
    switch (rule) {
        case StackRule::StackSymbols:
            return "stack_bottom/stack_top";
        case StackRule::LimitAndTop:
            return "__StackLimit/__StackTop";
        case StackRule::EstackAndSize:
            return "_estack/_Min_Stack_Size";
        case StackRule::EstackToData:
            return "_estack/RAM data";
        case StackRule::InitialStackToData:
            return "vector table";
    }
    return "?";
}

ProgramImage::ProgramImage(const std::filesystem::path& path, Range ram) : path_(path) {
    const elfimage::ElfImage elf = read(path);
    if (elf.machine() != EM_ARM || !elf.isLittleEndian()) {
        fail(path, "not a 32-bit little-endian Arm image");
    }
    for (const elfimage::Segment& segment : elf.segments()) {
        // At the load address: where initialised data sits in flash before the start-up copies it.
        if (segment.isLoadable() && segment.fileSize != 0) {
            segments_.push_back({segment.physicalAddress, segment.bytes});
        }
    }
    for (const elfimage::Section& section : elf.sections()) {
        const bool data = section.isAllocated() && (section.flags & SHF_WRITE) != 0;
        if (data && section.size != 0) dataRanges_.push_back({section.address, section.end()});
    }
    for (const elfimage::Symbol& entry : elf.symbols()) {
        if (!isNamedDefinition(entry)) continue;
        const Symbol symbol{entry.name, entry.value, entry.size, entry.type == STT_OBJECT};
        // A global definition wins over a local one of the same name.
        auto [where, inserted] = symbols_.emplace(symbol.name, symbol);
        if (!inserted && entry.binding != STB_LOCAL) where->second = symbol;
    }
    initialStack_ = elf.readWord(kVectorTable);
    // A full-descending stack may start at RAM's end, never at its start or outside it.
    if (initialStack_ && (*initialStack_ <= ram.begin || *initialStack_ > ram.end)) {
        fail(path, "the initial stack pointer " + hex(*initialStack_) +
                       " in the vector table lies outside RAM " + describe(ram));
    }
    findStack(ram);
}

void ProgramImage::findStack(Range ram) {
    const auto pair = [this](const char* low, const char* high) -> std::optional<Range> {
        const std::optional<Symbol> bottom = find(low), top = find(high);
        if (!bottom || !top) return std::nullopt;
        if (bottom->address > top->address) {
            fail(path_, std::string(low) + " " + hex(bottom->address) + " lies above " + high +
                            " " + hex(top->address));
        }
        return Range{bottom->address, top->address};
    };
    const std::optional<Symbol> estack = find("_estack"), minimum = find("_Min_Stack_Size");
    if (const std::optional<Range> range = pair(kStackBottom, kStackTop)) {
        stack_ = *range;
        stackRule_ = StackRule::StackSymbols;
    } else if (const std::optional<Range> limits = pair("__StackLimit", "__StackTop")) {
        stack_ = *limits;
        stackRule_ = StackRule::LimitAndTop;
    } else if (estack && minimum) {
        // The size is the symbol's value: linker scripts define it as an absolute number.
        if (minimum->address > estack->address) {
            fail(path_, "_Min_Stack_Size " + hex(minimum->address) + " reaches below address 0");
        }
        stack_ = {estack->address - minimum->address, estack->address};
        stackRule_ = StackRule::EstackAndSize;
    } else if (estack) {
        stack_ = {stackBottomBelow(estack->address, ram), estack->address};
        stackRule_ = StackRule::EstackToData;
    } else if (initialStack_) {
        stack_ = {stackBottomBelow(*initialStack_, ram), *initialStack_};
        stackRule_ = StackRule::InitialStackToData;
    } else {
        fail(path_, std::string("no stack: the image names none (") + kStackBottom + "/" +
                        kStackTop +
                        ", __StackLimit/__StackTop, _estack) and has no vector "
                        "table at address 0");
    }
    if (stack_.begin < ram.begin || stack_.end > ram.end) {
        fail(path_, "the stack " + describe(stack_) + " from " + name(stackRule_) +
                        " lies outside RAM " + describe(ram));
    }
}

std::uint32_t ProgramImage::stackBottomBelow(std::uint32_t top, Range ram) const {
    std::uint32_t bottom = ram.begin;
    for (const Range& data : dataRanges_) {
        if (data.begin < ram.begin || data.end > top) continue;
        if (data.end == top && data.begin < top) return data.begin;
        bottom = std::max(bottom, data.end);
    }
    return bottom;
}

std::optional<Symbol> ProgramImage::find(const std::string& name) const {
    auto where = symbols_.find(name);
    if (where == symbols_.end()) return std::nullopt;
    return where->second;
}

// Matches only the start of a function or label: a symbol at 0x1235 answers for 0x1234, but 0x1236
// inside it does not. When several share an address, the first in name order is returned.
std::optional<std::string> ProgramImage::nameAt(std::uint32_t address) const {
    for (const auto& [name, symbol] : symbols_) {
        if (!symbol.isObject && (symbol.address & ~1u) == (address & ~1u)) return name;
    }
    return std::nullopt;
}

// The reference points into the symbol map, so it must not outlive the image; find() returns a
// copy instead.
const Symbol& ProgramImage::symbol(const std::string& name) const {
    auto where = symbols_.find(name);
    if (where == symbols_.end()) throw BoardError("no symbol '" + name + "' in " + path_.string());
    return where->second;
}

}  // namespace board
