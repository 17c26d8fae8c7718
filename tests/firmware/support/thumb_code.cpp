#include "thumb_code.hpp"

#include <elf.h>

#include <algorithm>
#include <stdexcept>
#include <string>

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
        const Content content = symbol.name[1] == 't'   ? Content::thumb
                                : symbol.name[1] == 'a' ? Content::arm
                                                        : Content::data;
        markers.push_back(Marker{symbol.value, content});
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.address < b.address; });
    return markers;
}

// A halfword whose top five bits are 11101, 11110 or 11111 starts a 32-bit instruction.
bool startsWide(std::uint16_t halfword) {
    return (halfword >> 11) >= 0x1D;
}

bool matches(std::uint16_t value, std::uint16_t mask, std::uint16_t expected) {
    return (value & mask) == expected;
}

std::int32_t signExtend(std::uint32_t value, unsigned bits) {
    const std::uint32_t sign = std::uint32_t{1} << (bits - 1);
    return static_cast<std::int32_t>((value ^ sign) - sign);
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
            Instruction instruction{at, *first, 0, startsWide(*first)};
            if (instruction.wide) {
                const auto second = elfimage::readHalfword(section, at + 2);
                if (!second || at + 4 > regionEnd) {
                    throw std::runtime_error("32-bit instruction cut off in '" + section.name +
                                             "'");
                }
                instruction.second = *second;
            }
            result.push_back(instruction);
            at += instruction.wide ? 4 : 2;
        }
    }
    return result;
}

std::vector<Instruction> instructionsOf(const elfimage::ElfImage& image,
                                        const elfimage::Symbol& function) {
    const std::uint32_t begin = function.value & ~std::uint32_t{1};
    return instructions(image, function.sectionIndex, begin, begin + function.size);
}

std::vector<Instruction> allCode(const elfimage::ElfImage& image) {
    std::vector<Instruction> result;
    const auto& sections = image.sections();
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const elfimage::Section& section = sections[index];
        if (!section.isExecutable() || section.size == 0) {
            continue;
        }
        const auto part =
            instructions(image, static_cast<std::uint16_t>(index), section.address, section.end());
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

// Floating-point data processing: 1110 1110 xxxx xxxx | xxxx 101s xxx0 xxxx, s = double.
bool isDoublePrecision(const Instruction& i) {
    if (!i.wide) {
        return false;
    }
    const bool dataProcessing =
        matches(i.first, 0xFF00, 0xEE00) && matches(i.second, 0x0E10, 0x0A00);
    const bool onDoubles = (i.second & 0x0100) != 0;
    // VCVT.F64.F32 names its single-precision source in the size bit.
    const bool singleToDouble =
        matches(i.first, 0xFFBF, 0xEEB7) && matches(i.second, 0x0ED0, 0x0AC0);
    // VMOV Dm <-> Rt, Rt2: 1110 1100 010x xxxx | xxxx 1011 00x1 xxxx.
    const bool corePairMove = matches(i.first, 0xFFE0, 0xEC40) && matches(i.second, 0x0FD0, 0x0B10);
    return (dataProcessing && onDoubles) || singleToDouble || corePairMove;
}

// VCVT to float from integer: 1110 1110 1x11 1000 | xxxx 1010 o1x0 xxxx, o = signed.
bool isConvertU32ToF32(const Instruction& i) {
    return i.wide && matches(i.first, 0xFFBF, 0xEEB8) && matches(i.second, 0x0FD0, 0x0A40);
}
bool isConvertS32ToF32(const Instruction& i) {
    return i.wide && matches(i.first, 0xFFBF, 0xEEB8) && matches(i.second, 0x0FD0, 0x0AC0);
}

// VMUL.F32: 1110 1110 0x10 xxxx | xxxx 1010 x0x0 xxxx.
bool isMultiplyF32(const Instruction& i) {
    return i.wide && matches(i.first, 0xFFB0, 0xEE20) && matches(i.second, 0x0F50, 0x0A00);
}

// VDIV.F32: 1110 1110 1x00 xxxx | xxxx 1010 x0x0 xxxx.
bool isDivideF32(const Instruction& i) {
    return i.wide && matches(i.first, 0xFFB0, 0xEE80) && matches(i.second, 0x0F50, 0x0A00);
}

// SDIV 1111 1011 1001 xxxx, UDIV 1111 1011 1011 xxxx; second halfword 1111 xxxx 1111 xxxx.
bool isIntegerDivide(const Instruction& i) {
    return i.wide && matches(i.first, 0xFFD0, 0xFB90) && matches(i.second, 0xF0F0, 0xF0F0);
}

// BL: 1111 0xxx xxxx xxxx | 11x1 xxxx xxxx xxxx; BLX Rm: 0100 0111 1xxx x000.
bool isCall(const Instruction& i) {
    if (i.wide) {
        return matches(i.first, 0xF800, 0xF000) && matches(i.second, 0xD000, 0xD000);
    }
    return matches(i.first, 0xFF87, 0x4780);
}

// WFI 1011 1111 0011 0000, WFE 1011 1111 0010 0000, and their 32-bit forms.
bool isWaitForInterruptOrEvent(const Instruction& i) {
    if (i.wide) {
        return i.first == 0xF3AF && (i.second == 0x8003 || i.second == 0x8002);
    }
    return i.first == 0xBF30 || i.first == 0xBF20;
}

std::optional<std::uint32_t> branchTarget(const Instruction& i) {
    const std::uint32_t pc = i.address + 4;
    if (!i.wide) {
        // B T2: 1110 0 imm11.
        if (!matches(i.first, 0xF800, 0xE000)) {
            return std::nullopt;
        }
        const std::int32_t offset = signExtend(std::uint32_t{i.first & 0x07FFu} << 1, 12);
        return pc + static_cast<std::uint32_t>(offset);
    }
    // B T4: 1111 0 S imm10 | 10 J1 1 J2 imm11.
    if (!matches(i.first, 0xF800, 0xF000) || !matches(i.second, 0xD000, 0x9000)) {
        return std::nullopt;
    }
    const std::uint32_t s = (i.first >> 10) & 1u;
    const std::uint32_t j1 = (i.second >> 13) & 1u;
    const std::uint32_t j2 = (i.second >> 11) & 1u;
    const std::uint32_t i1 = ~(j1 ^ s) & 1u;
    const std::uint32_t i2 = ~(j2 ^ s) & 1u;
    const std::uint32_t imm = (s << 24) | (i1 << 23) | (i2 << 22) |
                              (std::uint32_t{i.first & 0x03FFu} << 12) |
                              (std::uint32_t{i.second & 0x07FFu} << 1);
    return pc + static_cast<std::uint32_t>(signExtend(imm, 25));
}

}  // namespace thumb
