/*
 * Reads an ELF file once, in the constructor, and keeps what the board needs from it: bytes by
 * load address, writable address ranges, a map of symbols by name and the stack's range. The
 * symbol map is filled before the stack is looked up in it. A failure on the way throws, so no
 * half-built image exists; the lookups afterwards only read the map.
 */
#include "board/image/ProgramImage.h"

#include <elf.h>

#include <stdexcept>

#include "elfimage/elf_image.hpp"

namespace board {
namespace {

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

}  // namespace

ProgramImage::ProgramImage(const std::filesystem::path& path) : path_(path) {
    const elfimage::ElfImage elf = read(path);
    if (elf.machine() != EM_ARM || !elf.isLittleEndian()) {
        fail(path, "not a 32-bit little-endian Arm image");
    }
    // A segment without file bytes, such as one of zero-initialised data alone, has nothing to
    // place and is skipped.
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
        // emplace() leaves an existing entry alone, so of several locals the first stays, while a
        // later global or weak definition replaces what is there.
        if (!inserted && entry.binding != STB_LOCAL) where->second = symbol;
    }
    const std::optional<Symbol> bottom = find(kStackBottom), top = find(kStackTop);
    // Equal bounds pass and give an empty stack range.
    if (!bottom || !top || bottom->address > top->address) {
        fail(path, std::string("no stack: the board takes its range from the symbols ") +
                       kStackBottom + " and " + kStackTop);
    }
    stack_ = {bottom->address, top->address};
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
