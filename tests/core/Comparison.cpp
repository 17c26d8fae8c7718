/*
 * Compares two observations of one case and puts the outcome into lines of text, with QEMU as the
 * reference. One function lists the differences that count, after masking each word with the
 * case's compared bits; the other lists the masked slots with both values, whether they differ or
 * not. Neither looks at whether QEMU's own run was sound, so the caller has to check that first.
 */
#include "Comparison.h"

#include <cstdio>

namespace core_test {
namespace {

std::string hex(std::uint32_t value) {
    // "0x", eight digits and the terminator take 11 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// A slot that is not listed keeps all 32 bits. Several entries for one slot narrow each other:
// 0xF0 and 0x3C leave 0x30.
std::uint32_t comparedBits(const CoreCase& c, std::size_t slot) {
    std::uint32_t bits = 0xFFFFFFFFu;
    for (const Uncompared& u : c.uncompared) {
        if (u.slot == slot) bits &= u.comparedBits;
    }
    return bits;
}

std::string valueAt(const Observation& seen, std::size_t slot) {
    return slot < seen.results.size() ? hex(seen.results[slot]) : std::string("none");
}

}  // namespace

std::vector<std::string> differences(const CoreCase& c, const Observation& qemu,
                                     const Observation& board) {
    // Returns at once, so a run that ended early gives one line and not one more for its count.
    if (!board.reachedDone) return {"the board " + board.stop};
    std::vector<std::string> found;
    if (board.unexpected != qemu.unexpected) {
        found.push_back("unexpected exception: QEMU " + std::to_string(qemu.unexpected) +
                        ", the board " + std::to_string(board.unexpected));
    }
    if (board.count != qemu.count) {
        found.push_back("words recorded: QEMU " + std::to_string(qemu.count) + ", the board " +
                        std::to_string(board.count));
    }
    // Slots that only one run has get no line of their own; a missing word has to show in the
    // counts above.
    const std::size_t common = std::min(qemu.results.size(), board.results.size());
    for (std::size_t slot = 0; slot < common; ++slot) {
        const std::uint32_t bits = comparedBits(c, slot);
        if ((qemu.results[slot] & bits) != (board.results[slot] & bits)) {
            found.push_back("slot " + std::to_string(slot) + ": QEMU " + hex(qemu.results[slot]) +
                            ", the board " + hex(board.results[slot]) +
                            (bits != 0xFFFFFFFFu ? " (compared bits " + hex(bits) + ")" : ""));
        }
    }
    return found;
}

std::vector<std::string> uncomparedValues(const CoreCase& c, const Observation& qemu,
                                          const Observation& board) {
    std::vector<std::string> lines;
    for (const Uncompared& u : c.uncompared) {
        lines.push_back("slot " + std::to_string(u.slot) + " compared only in bits " +
                        hex(u.comparedBits) + " (" + u.why + "): QEMU " + valueAt(qemu, u.slot) +
                        ", the board " + valueAt(board, u.slot));
    }
    return lines;
}

}  // namespace core_test
