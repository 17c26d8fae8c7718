/*
 * Loads a 32-bit ELF file into plain vectors within the constructor and answers all later queries
 * from those copies. Loading goes from the header to the sections, gathering symbols from each
 * symbol table met on the way, and then to the segments, whose bytes are cut from the raw file. A
 * failure at any step throws, so a constructed image is completely filled. The searches are
 * linear, take the first match and return pointers into the image's own vectors, so the image must
 * outlive them. Reads by address pick a section first and yield nothing when the range does not
 * fit its stored bytes.
 */
#include "elfimage/elf_image.hpp"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace elfimage {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw std::runtime_error("reading ELF file '" + path + "': " + what);
}

// Must follow the failed call directly: elf_errmsg(-1) describes the most recent libelf error, and
// another call in between could replace it.
[[noreturn]] void failLibelf(const std::string& path, const char* call) {
    fail(path, std::string(call) + " failed: " + elf_errmsg(-1));
}

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};

// Returns a copy because the text belongs to libelf and is gone after elf_end().
std::string stringAt(Elf* elf, std::size_t table, std::size_t offset, const std::string& path) {
    const char* text = elf_strptr(elf, table, offset);
    if (text == nullptr) {
        failLibelf(path, "elf_strptr");
    }
    return text;
}

// The gelf calls hand out 64-bit fields even for 32-bit files. A value that does not fit is an
// error, not cut off: 0xFFFFFFFF passes, 0x100000000 throws.
std::uint32_t narrow(std::uint64_t value, const std::string& path) {
    if (value > UINT32_MAX) {
        fail(path, "a 32-bit file holds a value above 32 bits");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

bool Section::isAllocated() const {
    return (flags & SHF_ALLOC) != 0;
}
bool Section::isExecutable() const {
    return (flags & SHF_EXECINSTR) != 0;
}
bool Section::isZeroFilled() const {
    return type == SHT_NOBITS;
}

bool Segment::isLoadable() const {
    return type == PT_LOAD;
}

// "$t" and "$t.5" match, while "$x" and "$table" do not. The first test makes name[1] valid, and
// name[2] is looked at only when the length is not 2, so at least 3.
bool Symbol::isMappingSymbol() const {
    if (name.size() < 2 || name[0] != '$') {
        return false;
    }
    const bool known = name[1] == 'a' || name[1] == 't' || name[1] == 'd';
    return known && (name.size() == 2 || name[2] == '.');
}

ElfImage::ElfImage(const std::string& path) : path_(path) {
    // libelf requires this call before elf_begin(), which otherwise fails.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        failLibelf(path, "elf_version");
    }
    // Declared before the Elf handle, so it is destroyed after it: elf_end() runs while the
    // descriptor is still open, also when a later step throws.
    FileCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        fail(path, std::string("open failed: ") + std::strerror(errno));
    }
    std::unique_ptr<Elf, ElfCloser> elf(elf_begin(file.fd, ELF_C_READ, nullptr));
    if (!elf) {
        failLibelf(path, "elf_begin");
    }
    // Needed because elf_begin() also succeeds on archives and on files that are not ELF at all.
    if (elf_kind(elf.get()) != ELF_K_ELF) {
        fail(path, "not an ELF file");
    }
    if (gelf_getclass(elf.get()) != ELFCLASS32) {
        fail(path, "not a 32-bit ELF file");
    }

    GElf_Ehdr header;
    if (gelf_getehdr(elf.get(), &header) == nullptr) {
        failLibelf(path, "gelf_getehdr");
    }
    // The whole file first: section data that libelf read before elf_rawfile is never freed.
    std::size_t fileSize = 0;
    // The pointer stays valid until elf_end(); the segment loop below copies from it and uses
    // fileSize as its bound.
    const char* raw = elf_rawfile(elf.get(), &fileSize);
    if (raw == nullptr) {
        failLibelf(path, "elf_rawfile");
    }
    machine_ = header.e_machine;
    littleEndian_ = header.e_ident[EI_DATA] == ELFDATA2LSB;
    flags_ = header.e_flags;
    entry_ = narrow(header.e_entry, path);

    // The name table index and the section count are asked of libelf, not taken from the header,
    // because a file with 0xff00 or more sections keeps the real numbers in section 0.
    std::size_t sectionNames = 0;
    if (elf_getshdrstrndx(elf.get(), &sectionNames) != 0) {
        failLibelf(path, "elf_getshdrstrndx");
    }
    std::size_t sectionCount = 0;
    if (elf_getshdrnum(elf.get(), &sectionCount) != 0) {
        failLibelf(path, "elf_getshdrnum");
    }
    // Sized up front so that each section lands at its own ELF number. elf_nextscn() starts after
    // section 0, so entry 0 keeps its default values.
    sections_.resize(sectionCount);

    for (Elf_Scn* scn = elf_nextscn(elf.get(), nullptr); scn != nullptr;
         scn = elf_nextscn(elf.get(), scn)) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr) {
            failLibelf(path, "gelf_getshdr");
        }
        const std::size_t index = elf_ndxscn(scn);
        if (index >= sections_.size()) {
            fail(path, "section index out of range");
        }
        Section& section = sections_[index];
        section.name = stringAt(elf.get(), sectionNames, sh.sh_name, path);
        section.type = sh.sh_type;
        section.flags = narrow(sh.sh_flags, path);
        section.address = narrow(sh.sh_addr, path);
        section.size = narrow(sh.sh_size, path);

        // An SHT_NOBITS section has a size in memory but no data in the file, so its bytes stay
        // empty while size is still set.
        if (sh.sh_type != SHT_NOBITS && sh.sh_size > 0) {
            Elf_Data* data = elf_getdata(scn, nullptr);
            if (data == nullptr) {
                failLibelf(path, "elf_getdata");
            }
            const auto* begin = static_cast<const std::uint8_t*>(data->d_buf);
            section.bytes.assign(begin, begin + data->d_size);
        }

        // Only SHT_SYMTAB is read; the dynamic symbol table has another type and adds nothing to
        // symbols_.
        if (sh.sh_type == SHT_SYMTAB) {
            Elf_Data* data = elf_getdata(scn, nullptr);
            if (data == nullptr) {
                failLibelf(path, "elf_getdata");
            }
            // An entry size of 0 counts as no symbols and avoids a division by zero. With the
            // usual 16-byte entries, a table of 160 bytes holds 10.
            const std::size_t count = sh.sh_entsize == 0 ? 0 : sh.sh_size / sh.sh_entsize;
            for (std::size_t k = 0; k < count; ++k) {
                GElf_Sym sym;
                if (gelf_getsym(data, static_cast<int>(k), &sym) == nullptr) {
                    failLibelf(path, "gelf_getsym");
                }
                Symbol symbol;
                // For a symbol table, sh_link is the section number of the string table with its
                // names.
                symbol.name = stringAt(elf.get(), sh.sh_link, sym.st_name, path);
                symbol.value = narrow(sym.st_value, path);
                symbol.size = narrow(sym.st_size, path);
                symbol.binding = static_cast<unsigned char>(GELF_ST_BIND(sym.st_info));
                symbol.type = static_cast<unsigned char>(GELF_ST_TYPE(sym.st_info));
                // Reserved values such as SHN_ABS (0xfff1) are kept as they are and are no index
                // into sections_.
                symbol.sectionIndex = sym.st_shndx;
                symbols_.push_back(std::move(symbol));
            }
        }
    }

    std::size_t segmentCount = 0;
    if (elf_getphdrnum(elf.get(), &segmentCount) != 0) {
        failLibelf(path, "elf_getphdrnum");
    }
    for (std::size_t k = 0; k < segmentCount; ++k) {
        GElf_Phdr ph;
        if (gelf_getphdr(elf.get(), static_cast<int>(k), &ph) == nullptr) {
            failLibelf(path, "gelf_getphdr");
        }
        // The first test keeps the subtraction from going below zero, and subtracting avoids a sum
        // that could wrap. In a file of 1000 bytes, a segment at offset 900 may have 100 bytes,
        // but 101 throws. The copy below relies on this check.
        if (ph.p_offset > fileSize || ph.p_filesz > fileSize - ph.p_offset) {
            fail(path, "a segment runs past the end of the file");
        }
        Segment segment{ph.p_type,
                        narrow(ph.p_vaddr, path),
                        narrow(ph.p_paddr, path),
                        narrow(ph.p_filesz, path),
                        narrow(ph.p_memsz, path),
                        {}};
        segment.bytes.assign(raw + ph.p_offset, raw + ph.p_offset + ph.p_filesz);
        segments_.push_back(std::move(segment));
    }
}

const Section* ElfImage::findSection(std::string_view name) const {
    for (const Section& section : sections_) {
        if (section.name == name) {
            return &section;
        }
    }
    return nullptr;
}

const Symbol* ElfImage::findSymbol(std::string_view name) const {
    for (const Symbol& symbol : symbols_) {
        if (symbol.name == name && !symbol.isMappingSymbol()) {
            return &symbol;
        }
    }
    return nullptr;
}

// Sections that are not allocated, such as debug information, usually have address 0 and would
// otherwise match low addresses.
const Section* ElfImage::sectionContaining(std::uint32_t address) const {
    for (const Section& section : sections_) {
        if (section.isAllocated() && section.contains(address)) {
            return &section;
        }
    }
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> ElfImage::read(std::uint32_t address,
                                                        std::uint32_t length) const {
    const Section* section = sectionContaining(address);
    // An address in a zero-filled section yields nothing, not zeros, because no bytes are stored
    // for it.
    if (section == nullptr || section->bytes.empty()) {
        return std::nullopt;
    }
    const std::uint64_t offset = address - section->address;
    // The sum is made in 64 bits, so a large length cannot wrap. For 16 bytes at 0x8000, reading 4
    // at 0x800C fits (12 + 4 = 16), and reading 5 does not.
    if (offset + length > section->bytes.size()) {
        return std::nullopt;
    }
    const auto begin = section->bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::vector<std::uint8_t>(begin, begin + length);
}

std::optional<std::uint32_t> ElfImage::readWord(std::uint32_t address) const {
    const Section* section = sectionContaining(address);
    if (section == nullptr) {
        return std::nullopt;
    }
    // The qualified name is needed: inside the class, the member readWord hides the free function.
    return elfimage::readWord(*section, address);
}

namespace {
std::optional<std::uint32_t> readLittleEndian(const Section& section, std::uint32_t address,
                                              unsigned bytes) {
    // The caller chooses the section here, so the address may lie below it, and the unsigned
    // subtraction would then wrap.
    if (address < section.address) {
        return std::nullopt;
    }
    const std::uint64_t offset = address - section.address;
    if (offset + bytes > section.bytes.size()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (unsigned k = 0; k < bytes; ++k) {
        // Each byte is widened to 32 bits before the shift, and the result does not depend on the
        // host's byte order: 78 56 34 12 gives 0x12345678. The shift stays below 32 only for up to
        // 4 bytes.
        value |= std::uint32_t{section.bytes[offset + k]} << (8 * k);
    }
    return value;
}
}  // namespace

std::optional<std::uint16_t> readHalfword(const Section& section, std::uint32_t address) {
    const auto value = readLittleEndian(section, address, 2);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

std::optional<std::uint32_t> readWord(const Section& section, std::uint32_t address) {
    return readLittleEndian(section, address, 4);
}

}  // namespace elfimage
