/*
 * Turns the executable bytes of an ELF image into decoded Thumb instructions and answers simple
 * questions about each one. A scan collects one section's mapping symbols, sorts them by address
 * and walks the code regions between them, handing the decoder two or four bytes at a time. The
 * function-level and whole-image entry points only choose a range and go through that same scan.
 * The predicates look at the decoded result alone, so they answer false, or nothing, for an
 * instruction the decoder did not know.
 */
#include "thumb_code.hpp"

#include <elf.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "board/decode/ThumbDecoder.h"

namespace thumb {

namespace {

enum class Content { thumb, arm, data };

struct Marker {
    std::uint32_t address;
    Content content;
};

// The mapping symbols of one section, in address order.
std::vector<Marker> markersOf(const elfimage::ElfImage& image, std::uint16_t sectionIndex) {
    std::vector<Marker> markers;
    for (const elfimage::Symbol& symbol : image.symbols()) {
        if (symbol.sectionIndex != sectionIndex || !symbol.isMappingSymbol()) {
            continue;
        }
        // Whatever is neither t nor a after the dollar sign counts as data, so it is skipped
        // rather than decoded.
        const Content content = symbol.name[1] == 't'   ? Content::thumb
                                : symbol.name[1] == 'a' ? Content::arm
                                                        : Content::data;
        markers.push_back(Marker{symbol.value, content});
    }
    // Region ends are taken from the next marker, so address order is essential. Markers at one
    // address keep their symbol-table order and the last one governs, because the earlier ones get
    // an empty region.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.address < b.address; });
    return markers;
}

// One decoder for the test program: it is not thread-safe, and the image checks run on one thread.
const board::ThumbDecoder& decoder() {
    static const board::ThumbDecoder instance;
    return instance;
}

}  // namespace

std::vector<Instruction> instructions(const elfimage::ElfImage& image, std::uint16_t sectionIndex,
                                      std::uint32_t begin, std::uint32_t end) {
    const elfimage::Section& section = image.sections().at(sectionIndex);
    const std::vector<Marker> markers = markersOf(image, sectionIndex);
    if (markers.empty()) {
        throw std::runtime_error("section '" + section.name +
                                 "' has no mapping symbols: cannot tell code from data");
    }

    std::vector<Instruction> result;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        // The region this marker starts; instructions are taken whose first halfword lies in the
        // requested range, and may run past its end but not past the region's.
        const std::uint32_t regionEnd =
            k + 1 < markers.size() ? markers[k + 1].address : section.end();
        // Clips the region to the request: a region 0x100 to 0x120 and a request 0x110 to 0x200
        // give 0x110 to 0x120. An empty overlap is passed over before ARM content is looked at, so
        // ARM code outside the request raises no error.
        const std::uint32_t from = std::max(markers[k].address, begin);
        const std::uint32_t to = std::min(regionEnd, end);
        if (from >= to || markers[k].content == Content::data) {
            continue;
        }
        if (markers[k].content == Content::arm) {
            throw std::runtime_error("section '" + section.name + "' holds ARM code");
        }
        std::uint32_t at = from;
        while (at < to) {
            const auto first = elfimage::readHalfword(section, at);
            if (!first || at + 2 > regionEnd) {
                throw std::runtime_error("code outside the contents of '" + section.name + "'");
            }
            // The first halfword alone settles the length, so the second is read only when it
            // belongs to the instruction.
            Instruction instruction{at, *first, 0, board::ThumbDecoder::sizeOf(*first) == 4, {}};
            if (instruction.wide) {
                const auto second = elfimage::readHalfword(section, at + 2);
                // With a request ending at 0x102 and a region ending at 0x104, a wide instruction
                // at 0x100 is kept whole; if the region also ended at 0x102, it would be an error.
                if (!second || at + 4 > regionEnd) {
                    throw std::runtime_error("32-bit instruction cut off in '" + section.name +
                                             "'");
                }
                instruction.second = *second;
            }
            // Memory order, low byte of each halfword first: 0xF000 and 0xB800 become 00 F0 00 B8.
            // For a narrow instruction the span below leaves out the last two bytes.
            const std::uint8_t bytes[] = {static_cast<std::uint8_t>(instruction.first),
                                          static_cast<std::uint8_t>(instruction.first >> 8),
                                          static_cast<std::uint8_t>(instruction.second),
                                          static_cast<std::uint8_t>(instruction.second >> 8)};
            instruction.decoded =
                decoder().decode(std::span(bytes, instruction.wide ? 4 : 2), instruction.address);
            // An unknown instruction is kept too, with nothing in decoded, and the walk steps over
            // it by its length.
            result.push_back(std::move(instruction));
            at += instruction.wide ? 4 : 2;
        }
    }
    return result;
}

std::vector<Instruction> instructionsOf(const elfimage::ElfImage& image,
                                        const elfimage::Symbol& function) {
    // A Thumb function symbol has bit 0 set: 0x201 means code at 0x200. Left in, the bit would put
    // the whole scan one byte off.
    const std::uint32_t begin = function.value & ~std::uint32_t{1};
    return instructions(image, function.sectionIndex, begin, begin + function.size);
}

std::vector<Instruction> allCode(const elfimage::ElfImage& image) {
    std::vector<Instruction> result;
    const auto& sections = image.sections();
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const elfimage::Section& section = sections[index];
        // An empty section may well have no mapping symbols, and the scan would throw on it.
        if (!section.isExecutable() || section.size == 0) {
            continue;
        }
        const auto part =
            instructions(image, static_cast<std::uint16_t>(index), section.address, section.end());
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

namespace {
bool hasClass(const Instruction& i, board::InstructionClass kind) {
    return i.decoded && i.decoded->kind == kind;
}
// Compares the whole mnemonic, type suffix included, so a negated multiply does not pass for a
// plain one.
bool spelled(const Instruction& i, std::string_view mnemonic) {
    return i.decoded && i.decoded->mnemonic == mnemonic;
}
}  // namespace

bool isDoublePrecision(const Instruction& i) {
    return i.decoded && i.decoded->doublePrecision;
}

bool isConvertU32ToF32(const Instruction& i) {
    return spelled(i, "vcvt.f32.u32");
}
bool isConvertS32ToF32(const Instruction& i) {
    return spelled(i, "vcvt.f32.s32");
}

bool isMultiplyF32(const Instruction& i) {
    return spelled(i, "vmul.f32");
}

bool isDivideF32(const Instruction& i) {
    return spelled(i, "vdiv.f32");
}

bool isIntegerDivide(const Instruction& i) {
    return hasClass(i, board::InstructionClass::Divide);
}

bool isCall(const Instruction& i) {
    return hasClass(i, board::InstructionClass::Call);
}

bool isWaitForInterruptOrEvent(const Instruction& i) {
    return hasClass(i, board::InstructionClass::Wait);
}

std::optional<std::uint32_t> branchTarget(const Instruction& i) {
    // A conditional branch may fall through, so its target would not say where control goes. Calls
    // have a class of their own and give nothing either.
    if (!hasClass(i, board::InstructionClass::Branch) || i.decoded->conditional) {
        return std::nullopt;
    }
    return i.decoded->target;
}

}  // namespace thumb
