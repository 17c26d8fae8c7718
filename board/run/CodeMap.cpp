/*
 * Keeps two parallel tables, flags and timings, with one entry per halfword of flash. learn()
 * empties both and lets relearn() fill them; relearn() alone updates the entries a change can
 * affect. Each decoded halfword goes through describe() for its own entry, and an IT instruction
 * also through markItBlock() for the entries after it. The inside-IT flag is therefore kept apart
 * from the others, as it comes from an earlier instruction.
 */
#include "board/run/CodeMap.h"

#include <algorithm>

namespace board {
namespace {
// Where no instruction starts: a fetch there faults, and nothing is known of its size.
constexpr InstructionTiming kNoInstruction{1, 0, 0, 0};

// Thumb code is little-endian: bytes 0x00, 0xBF give 0xBF00. The caller must make sure that at + 1
// is within the span.
std::uint16_t halfwordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
}  // namespace

CodeMap::CodeMap(Range flash, const ThumbDecoder& decoder)
    : flash_(flash),
      decoder_(decoder),
      flags_((flash.end - flash.begin) / 2, 0),
      timings_(flags_.size(), kNoInstruction) {}

// Both tables are cleared in full first, as relearn() leaves entries beyond `bytes` untouched and
// old code there would stay known.
void CodeMap::learn(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::fill(flags_.begin(), flags_.end(), std::uint8_t{0});
    std::fill(timings_.begin(), timings_.end(), kNoInstruction);
    relearn(address, bytes, {address, address + static_cast<std::uint32_t>(bytes.size())});
}

void CodeMap::relearn(std::uint32_t address, std::span<const std::uint8_t> bytes, Range changed) {
    const std::uint64_t known = bytes.size() & ~std::size_t{1};  // whole halfwords from `address`
    const auto offset = [&](std::uint32_t at) {
        return at > address ? std::uint64_t{at - address} : std::uint64_t{0};
    };
    // An entry reads its own instruction's bytes, at most four: the entries that start up to a
    // halfword before the change. Every IT block that reads a changed byte starts within its
    // reach of the change and marks within its reach of its IT.
    const std::uint64_t first = offset(changed.begin) & ~1ull;
    // The end is rounded up to a whole halfword, so a change of one byte still covers the halfword
    // it lies in.
    const std::uint64_t last = std::min(known, std::uint64_t{(offset(changed.end) + 1) & ~1ull});
    if (first >= last) return;
    // One halfword back, for a four-byte instruction whose second half changed. With the code at 0
    // and bytes 100 to 101 changed, decodedFrom is 98, markedFrom 80, markedTo 120 and scannedFrom
    // 62, if the code reaches that far.
    const std::uint64_t decodedFrom = first >= 2 ? first - 2 : 0;
    const std::uint64_t markedFrom = decodedFrom >= kItReach ? decodedFrom - kItReach : 0;
    const std::uint64_t markedTo = std::min(known, last + kItReach);
    // An IT before the cleared stretch can mark entries inside it, so the scan starts one more
    // reach back; otherwise those marks would be lost.
    const std::uint64_t scannedFrom = markedFrom >= kItReach ? markedFrom - kItReach : 0;
    for (std::uint64_t at = markedFrom; at < markedTo; at += 2) {
        const std::uint32_t where = address + static_cast<std::uint32_t>(at);
        if (flash_.contains(where)) {
            // All old marks go before any IT is scanned: a changed IT may now cover fewer
            // instructions, and markItBlock() only ever sets the flag.
            flags_[(where - flash_.begin) >> 1] &= static_cast<std::uint8_t>(~kInsideIt);
        }
    }
    for (std::uint64_t at = scannedFrom; at < markedTo; at += 2) {
        const std::uint32_t where = address + static_cast<std::uint32_t>(at);
        const std::optional<Instruction> instruction = decoder_.decode(bytes.subspan(at), where);
        // Halfwords outside these bounds are decoded only to find ITs; their own bytes did not
        // change, so their entries stand.
        if (at >= decodedFrom && at < last) describe(instruction, where);
        if (instruction && instruction->kind == InstructionClass::IfThen) {
            markItBlock(bytes, at + instruction->size, instruction->itLength, address);
        }
    }
}

void CodeMap::describe(const std::optional<Instruction>& instruction, std::uint32_t where) {
    if (!flash_.contains(where)) return;
    std::uint8_t& flags = flags_[(where - flash_.begin) >> 1];
    InstructionTiming& timing = timings_[(where - flash_.begin) >> 1];
    // The scan runs upwards, so an IT before this halfword has already marked it; clearing the
    // whole byte would undo that.
    flags &= kInsideIt;  // the IT blocks around it say that
    timing = kNoInstruction;
    if (!instruction) return;
    timing = timingOf(*instruction);
    // A conditional branch to itself is left out, since it can fall through and so is no endless
    // spin.
    const bool spins = instruction->kind == InstructionClass::Branch && !instruction->conditional &&
                       instruction->target == where;
    if (spins) flags |= kIdleLoop;
    if (instruction->floatingPoint()) flags |= kFloatingPoint;
    if (instruction->controlReadInto) flags |= kReadsControl;
    if (instruction->exclusive != ExclusiveAccess::None) flags |= kExclusive;
    if (instruction->writesMasks) flags |= kWritesMasks;
    if (instruction->kind == InstructionClass::Wait) flags |= kWaits;
    if (instruction->kind == InstructionClass::Hint && instruction->mnemonic == "sev") {
        flags |= kSendsEvent;
    }
}

void CodeMap::markItBlock(std::span<const std::uint8_t> bytes, std::size_t at, unsigned length,
                          std::uint32_t address) {
    // Steps by instruction size and marks only the halfword where each instruction starts: three
    // instructions of 2, 4 and 2 bytes from offset 10 mark 10, 12 and 16. A block cut off by the
    // end of the bytes is marked as far as it goes.
    for (unsigned instruction = 0; instruction < length && at + 2 <= bytes.size(); ++instruction) {
        const std::uint32_t where = address + static_cast<std::uint32_t>(at);
        if (!flash_.contains(where)) return;
        flags_[(where - flash_.begin) >> 1] |= kInsideIt;
        at += ThumbDecoder::sizeOf(halfwordAt(bytes, at));
    }
}

}  // namespace board
