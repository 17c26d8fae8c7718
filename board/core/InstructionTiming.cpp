#include "board/core/InstructionTiming.h"

#include <algorithm>
#include <bit>

namespace board {
namespace {
using Class = InstructionClass;

constexpr unsigned kDivideFirst = 1;     // the divide's set-up cycle
constexpr unsigned kBitsPerCycle = 3;    // quotient bits a divide cycle settles
constexpr unsigned kDivideShortest = 2;  // a zero quotient or divisor
constexpr unsigned kDivideLongest = 12;
// A literal LDRD takes its address from the PC aligned down to a word: always aligned.
constexpr unsigned kPcRegister = 15;

std::uint8_t fallThroughCycles(const Instruction& instruction) {
    const unsigned transfers = instruction.transfers;
    switch (instruction.kind) {
        case Class::MultiplyAccumulate:
            return 2;
        case Class::Divide:
            return kDivideShortest;  // the values decide; see divideCycles
        case Class::Load:
        case Class::Store:
            return transfers == 2 ? 3 : (instruction.kind == Class::Load ? 2 : 1);  // LDRD 1+N
        case Class::LoadMultiple:
        case Class::StoreMultiple:
        case Class::FpLoadMultiple:
        case Class::FpStoreMultiple:
            return static_cast<std::uint8_t>(1 + transfers);
        case Class::Branch:
            // TBB and TBH read their offset from memory first.
            return instruction.mnemonic.starts_with("tb") ? 2 : 1;
        case Class::FpMultiplyAccumulate:
            return 3;
        case Class::FpDivide:
        case Class::FpSquareRoot:
            return 14;
        case Class::FpLoad:
        case Class::FpStore:
            return 2;
        default:
            // Data processing, multiplies (32- and 64-bit), calls and the rest: one cycle.
            return 1;
    }
}
}  // namespace

InstructionTiming timingOf(const Instruction& instruction) {
    InstructionTiming timing;
    timing.cycles = fallThroughCycles(instruction);
    timing.size = static_cast<std::uint8_t>(instruction.size);
    const bool single = instruction.transfers == 1;
    if (instruction.kind == Class::Load && single && !instruction.writesPc) {
        timing.flags |= InstructionTiming::kLoad;
    }
    if (instruction.kind == Class::Store && single) timing.flags |= InstructionTiming::kStore;
    if (instruction.writesPc) {
        timing.flags |= InstructionTiming::kWritesPc;
        if (!instruction.target) timing.flags |= InstructionTiming::kIndirect;
    }
    if (instruction.kind == Class::IfThen) timing.flags |= InstructionTiming::kIfThen;
    if (instruction.kind == Class::Divide) {
        timing.flags |= instruction.mnemonic.starts_with("s") ? InstructionTiming::kSignedDivide
                                                              : InstructionTiming::kUnsignedDivide;
        timing.operands =
            static_cast<std::uint8_t>(instruction.dividend << 4 | instruction.divisor);
    }
    if (instruction.multiWord() && instruction.memory->base != kPcRegister) {
        timing.flags |= InstructionTiming::kWordAligned;
        timing.operands = static_cast<std::uint8_t>(instruction.memory->base);
    }
    return timing;
}

unsigned divideCycles(std::uint32_t dividend, std::uint32_t divisor, bool isSigned) {
    if (isSigned) {
        const auto magnitude = [](std::uint32_t value) {
            return (value & 0x80000000u) != 0 ? 0u - value : value;
        };
        dividend = magnitude(dividend);
        divisor = magnitude(divisor);
    }
    if (divisor == 0 || dividend < divisor) return kDivideShortest;
    // The quotient has this many bits, 1 to 32.
    const unsigned bits =
        static_cast<unsigned>(std::countl_zero(divisor) - std::countl_zero(dividend)) + 1;
    const unsigned cycles = kDivideFirst + (bits + kBitsPerCycle - 1) / kBitsPerCycle;
    return std::clamp(cycles, kDivideShortest, kDivideLongest);
}

}  // namespace board
