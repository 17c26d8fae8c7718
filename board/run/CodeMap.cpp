#include "board/run/CodeMap.h"

#include <algorithm>

namespace board {
namespace {
// Where no instruction starts: a fetch there faults, and nothing is known of its size.
constexpr InstructionTiming kNoInstruction{1, 0, 0, 0};

std::uint16_t halfwordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
}  // namespace

CodeMap::CodeMap(Range flash, const ThumbDecoder& decoder)
    : flash_(flash),
      decoder_(decoder),
      flags_((flash.end - flash.begin) / 2, 0),
      timings_(flags_.size(), kNoInstruction) {}

void CodeMap::learn(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::fill(flags_.begin(), flags_.end(), std::uint8_t{0});
    std::fill(timings_.begin(), timings_.end(), kNoInstruction);
    for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2) {
        const std::uint32_t where = address + static_cast<std::uint32_t>(at);
        const std::optional<Instruction> instruction = decoder_.decode(bytes.subspan(at), where);
        if (!instruction || !flash_.contains(where)) continue;
        std::uint8_t& flags = flags_[(where - flash_.begin) >> 1];
        timings_[(where - flash_.begin) >> 1] = timingOf(*instruction);
        const bool spins = instruction->kind == InstructionClass::Branch &&
                           !instruction->conditional && instruction->target == where;
        if (spins) flags |= kIdleLoop;
        if (instruction->floatingPoint()) flags |= kFloatingPoint;
        if (instruction->controlReadInto) flags |= kReadsControl;
        if (instruction->exclusive != ExclusiveAccess::None) flags |= kExclusive;
        if (instruction->writesMasks) flags |= kWritesMasks;
        if (instruction->kind == InstructionClass::Wait) flags |= kWaits;
        if (instruction->kind == InstructionClass::Hint && instruction->mnemonic == "sev") {
            flags |= kSendsEvent;
        }
        if (instruction->kind == InstructionClass::IfThen) {
            markItBlock(bytes, at + instruction->size, instruction->itLength, address);
        }
    }
}

void CodeMap::markItBlock(std::span<const std::uint8_t> bytes, std::size_t at, unsigned length,
                          std::uint32_t address) {
    for (unsigned instruction = 0; instruction < length && at + 2 <= bytes.size(); ++instruction) {
        const std::uint32_t where = address + static_cast<std::uint32_t>(at);
        if (!flash_.contains(where)) return;
        flags_[(where - flash_.begin) >> 1] |= kInsideIt;
        at += ThumbDecoder::sizeOf(halfwordAt(bytes, at));
    }
}

}  // namespace board
