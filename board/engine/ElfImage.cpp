/*
 * Reads an Arm ELF file once, in the constructor, and keeps what is needed of it in memory: the
 * bytes to load, the writable data ranges and a map of symbols by name. The constructor checks the
 * file's kind before readSegments() and readSections() walk it through the same libelf handle.
 * Both copy what they keep, so the file can be closed when the constructor ends and the lookups
 * need only the map.
 */
#include "board/engine/ElfImage.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "board/Types.h"

namespace board {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
    throw BoardError("ELF " + path.string() + ": " + what);
}

std::string elfText() {
    // -1 asks for the latest error. The null test matters because a std::string cannot be built
    // from a null pointer.
    const char* text = elf_errmsg(-1);
    return text != nullptr ? text : "unknown libelf error";
}

// Closes the descriptor and ends the libelf session on every path out of the constructor.
struct ElfFile {
    int fd = -1;
    Elf* elf = nullptr;
    ~ElfFile() {
        // The libelf session still uses the descriptor, so it ends first. The tests let a
        // half-opened file be cleaned up too.
        if (elf != nullptr) elf_end(elf);
        if (fd >= 0) close(fd);
    }
};

}  // namespace

ElfImage::ElfImage(const std::filesystem::path& path) : path_(path) {
    // libelf requires this call before any other.
    if (elf_version(EV_CURRENT) == EV_NONE) fail(path, "libelf is out of date: " + elfText());
    ElfFile file;
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) fail(path, std::string("open failed: ") + std::strerror(errno));
    file.elf = elf_begin(file.fd, ELF_C_READ, nullptr);
    if (file.elf == nullptr) fail(path, "elf_begin failed: " + elfText());
    // elf_begin() also accepts archives and unrecognised files, so success there does not prove an
    // ELF file.
    if (elf_kind(file.elf) != ELF_K_ELF) fail(path, "not an ELF file");
    GElf_Ehdr header;
    if (gelf_getehdr(file.elf, &header) == nullptr) fail(path, "no ELF header: " + elfText());
    // gelf widens every field to 64 bits; having required a 32-bit file, the later casts of
    // addresses and sizes lose nothing.
    if (header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_machine != EM_ARM) {
        fail(path, "not a 32-bit little-endian Arm image");
    }
    readSegments(file.elf);
    readSections(file.elf);
}

void ElfImage::readSegments(void* handle) {
    Elf* elf = static_cast<Elf*>(handle);
    std::size_t count = 0;
    if (elf_getphdrnum(elf, &count) != 0) fail(path_, "no program headers: " + elfText());
    std::size_t fileSize = 0;
    const char* raw = elf_rawfile(elf, &fileSize);
    if (raw == nullptr) fail(path_, "cannot read the file contents: " + elfText());
    for (std::size_t index = 0; index < count; ++index) {
        GElf_Phdr program;
        if (gelf_getphdr(elf, static_cast<int>(index), &program) == nullptr) {
            fail(path_, "bad program header: " + elfText());
        }
        // A segment with no file bytes, such as one holding only zero-initialised data, has
        // nothing to load.
        if (program.p_type != PT_LOAD || program.p_filesz == 0) continue;
        // Both values come from 32-bit fields and are added in 64 bits, so the sum cannot wrap
        // round and slip past the test.
        if (program.p_offset + program.p_filesz > fileSize) fail(path_, "segment beyond the file");
        Segment segment;
        // The load address: where initialised data sits in flash before the start-up copies it.
        segment.address = static_cast<std::uint32_t>(program.p_paddr);
        segment.bytes.assign(raw + program.p_offset, raw + program.p_offset + program.p_filesz);
        segments_.push_back(std::move(segment));
    }
}

void ElfImage::readSections(void* handle) {
    Elf* elf = static_cast<Elf*>(handle);
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(elf, section)) != nullptr) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr) fail(path_, "bad section: " + elfText());
        const bool data = (header.sh_flags & SHF_ALLOC) != 0 && (header.sh_flags & SHF_WRITE) != 0;
        if (data && header.sh_size != 0) {
            const auto begin = static_cast<std::uint32_t>(header.sh_addr);
            // The end is exclusive: 0x10 bytes at 0x20000000 give the range up to 0x20000010.
            dataRanges_.push_back({begin, begin + static_cast<std::uint32_t>(header.sh_size)});
        }
        if (header.sh_type != SHT_SYMTAB) continue;
        Elf_Data* table = elf_getdata(section, nullptr);
        if (table == nullptr) fail(path_, "unreadable symbol table: " + elfText());
        // An entry size of zero yields no symbols instead of a division by zero.
        const std::size_t count = header.sh_entsize != 0 ? header.sh_size / header.sh_entsize : 0;
        for (std::size_t index = 0; index < count; ++index) {
            GElf_Sym entry;
            if (gelf_getsym(table, static_cast<int>(index), &entry) == nullptr) continue;
            const char* name = elf_strptr(elf, header.sh_link, entry.st_name);
            if (name == nullptr || *name == '\0' || entry.st_shndx == SHN_UNDEF) continue;
            const int type = GELF_ST_TYPE(entry.st_info);
            // Section and file symbols are dropped; untyped ones stay because assembler labels
            // often have no type.
            if (type != STT_OBJECT && type != STT_FUNC && type != STT_NOTYPE) continue;
            Symbol symbol{name, static_cast<std::uint32_t>(entry.st_value),
                          static_cast<std::uint32_t>(entry.st_size), type == STT_OBJECT};
            // A global definition wins over a local one of the same name.
            const bool global = GELF_ST_BIND(entry.st_info) != STB_LOCAL;
            auto [where, inserted] = symbols_.emplace(symbol.name, symbol);
            // emplace() keeps the first entry, so a later local changes nothing, while a later
            // global replaces it, even another global.
            if (!inserted && global) where->second = symbol;
        }
    }
}

std::optional<Symbol> ElfImage::find(const std::string& name) const {
    auto where = symbols_.find(name);
    if (where == symbols_.end()) return std::nullopt;
    return where->second;
}

// The reference points into the map and is valid as long as the image; find() returns a copy
// instead.
const Symbol& ElfImage::symbol(const std::string& name) const {
    auto where = symbols_.find(name);
    if (where == symbols_.end()) throw BoardError("no symbol '" + name + "' in " + path_.string());
    return where->second;
}

}  // namespace board
