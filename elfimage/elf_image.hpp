// A read-only view of a 32-bit ARM ELF file, an executable or a relocatable object, read with
// libelf: the header, the sections with their contents, the program headers with theirs, and the
// symbols. Everything is copied out on construction, so the view outlives the file handle. The
// one ELF reader of the system: the virtual board loads images with it, the image checks read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elfimage {

struct Section {
    std::string name;
    std::uint32_t type = 0;   // SHT_*
    std::uint32_t flags = 0;  // SHF_*
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> bytes;  // the file's contents; empty for SHT_NOBITS

    std::uint32_t end() const { return address + size; }
    bool contains(std::uint32_t at) const { return at >= address && at < end(); }
    bool isAllocated() const;
    bool isExecutable() const;
    bool isZeroFilled() const;  // SHT_NOBITS: takes memory, has no contents in the file
};

struct Segment {
    std::uint32_t type = 0;  // PT_*
    std::uint32_t virtualAddress = 0;
    std::uint32_t physicalAddress = 0;  // where the loader (or a flash programmer) puts it
    std::uint32_t fileSize = 0;
    std::uint32_t memorySize = 0;
    std::vector<std::uint8_t> bytes;  // the file's fileSize bytes of it

    bool isLoadable() const;  // PT_LOAD
};

struct Symbol {
    std::string name;
    std::uint32_t value = 0;  // for a Thumb function, its address with bit 0 set
    std::uint32_t size = 0;
    unsigned char binding = 0;  // STB_*
    unsigned char type = 0;     // STT_*
    std::uint16_t sectionIndex = 0;

    // The ARM mapping symbols $a, $t and $d (optionally "$t.<anything>") mark where ARM code,
    // Thumb code and data start inside a section.
    bool isMappingSymbol() const;
};

class ElfImage {
  public:
    // Reads the whole file; throws std::runtime_error naming the path and libelf's reason when it
    // is missing, not ELF, or not 32-bit.
    explicit ElfImage(const std::string& path);

    const std::string& path() const { return path_; }
    std::uint16_t machine() const { return machine_; }
    bool isLittleEndian() const { return littleEndian_; }
    std::uint32_t flags() const { return flags_; }
    std::uint32_t entry() const { return entry_; }

    // Indexed by section number, so sections()[symbol.sectionIndex] is the symbol's section;
    // entry 0 is ELF's null section.
    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<Segment>& segments() const { return segments_; }
    const std::vector<Symbol>& symbols() const { return symbols_; }

    const Section* findSection(std::string_view name) const;
    // The first symbol of that name that is not a mapping symbol.
    const Symbol* findSymbol(std::string_view name) const;
    // The allocated section that holds the address, in an executable.
    const Section* sectionContaining(std::uint32_t address) const;

    // Little-endian reads from the contents of a section; nothing when the range is not wholly
    // inside one section with contents.
    std::optional<std::vector<std::uint8_t>> read(std::uint32_t address,
                                                  std::uint32_t length) const;
    std::optional<std::uint32_t> readWord(std::uint32_t address) const;

  private:
    std::string path_;
    std::uint16_t machine_ = 0;
    bool littleEndian_ = false;
    std::uint32_t flags_ = 0;
    std::uint32_t entry_ = 0;
    std::vector<Section> sections_;
    std::vector<Segment> segments_;
    std::vector<Symbol> symbols_;
};

// Reads from one given section (needed in relocatable objects, where every section starts at 0).
std::optional<std::uint16_t> readHalfword(const Section& section, std::uint32_t address);
std::optional<std::uint32_t> readWord(const Section& section, std::uint32_t address);

}  // namespace elfimage
