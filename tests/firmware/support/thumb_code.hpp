// The Thumb instructions of an ELF file's code, with the literal pools between them skipped,
// decoded by the board's decoder, and the few instruction classes the image checks ask about.
//
// Code and data are told apart by the ARM mapping symbols ($t starts Thumb code, $d data), which
// the assembler emits and the linker keeps; a code section without them cannot be read reliably
// and is reported as an error rather than guessed at.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "board/decode/Instruction.h"
#include "elfimage/elf_image.hpp"

namespace thumb {

struct Instruction {
    std::uint32_t address = 0;
    std::uint16_t first = 0;   // the first halfword (the only one when narrow)
    std::uint16_t second = 0;  // 0 when narrow
    bool wide = false;
    std::optional<board::Instruction>
        decoded;  // nothing when the decoder knows no such instruction
};

// The Thumb instructions that start in [begin, end) of a section; begin must be where an
// instruction starts (a symbol, say). Throws std::runtime_error when the section has no mapping
// symbols, the range holds ARM code, or an instruction runs past the end of its code.
std::vector<Instruction> instructions(const elfimage::ElfImage& image, std::uint16_t sectionIndex,
                                      std::uint32_t begin, std::uint32_t end);
// The instructions of one function symbol (its value with the Thumb bit cleared, for its size).
std::vector<Instruction> instructionsOf(const elfimage::ElfImage& image,
                                        const elfimage::Symbol& function);
// The instructions of every executable section.
std::vector<Instruction> allCode(const elfimage::ElfImage& image);

// Floating-point instructions that work on double precision: data processing on D registers, the
// conversions between single and double, and moves of a D register to or from a core register
// pair. Saving D registers (VPUSH, VLDM/VSTM) does not count: it is a register save, not double
// arithmetic.
bool isDoublePrecision(const Instruction& instruction);
bool isConvertU32ToF32(const Instruction& instruction);          // VCVT.F32.U32 Sd, Sm
bool isConvertS32ToF32(const Instruction& instruction);          // VCVT.F32.S32 Sd, Sm
bool isMultiplyF32(const Instruction& instruction);              // VMUL.F32
bool isDivideF32(const Instruction& instruction);                // VDIV.F32
bool isIntegerDivide(const Instruction& instruction);            // UDIV, SDIV
bool isCall(const Instruction& instruction);                     // BL, BLX (register)
bool isWaitForInterruptOrEvent(const Instruction& instruction);  // WFI, WFE

// Target of an unconditional branch (B, narrow or wide); nothing for any other instruction.
std::optional<std::uint32_t> branchTarget(const Instruction& instruction);

}  // namespace thumb
