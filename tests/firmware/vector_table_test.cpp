// The vector table as the core reads it at reset: 80 words at address 0.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "image_fixture.hpp"
#include "thumb_code.hpp"

namespace {

// The entry is the word's index in the table, which is also the exception number. IRQ n sits at 16
// + n, so IRQ 38 is entry 54.
struct NamedEntry {
    unsigned entry;
    const char* handler;
};

constexpr NamedEntry namedEntries[] = {
    {1, "resetISR"},
    {2, "nmiISR"},
    {3, "faultISR"},
    {24, "interrupto"},         // IRQ 8, timer 0 capture/compare 0
    {28, "timer2"},             // IRQ 12, timer 2 capture/compare 0
    {54, "port4_ISR_handler"},  // IRQ 38, port 4
};
// These must hold 0, not the default handler, so they are kept apart from the entries nobody
// serves.
constexpr unsigned reservedEntries[] = {7, 8, 9, 10, 13};

// Reads the words by address rather than through the table's symbol: entry 24 comes from flashBase
// + 96. An unreadable word throws, so the result has vectorCount entries and the tests can index
// it directly.
std::vector<std::uint32_t> vectorTable() {
    std::vector<std::uint32_t> entries;
    for (std::uint32_t k = 0; k < image::vectorCount; ++k) {
        const auto word = image::pulsetach().readWord(image::flashBase + 4 * k);
        if (!word) {
            throw std::runtime_error("vector table entry " + std::to_string(k) + " unreadable");
        }
        entries.push_back(*word);
    }
    return entries;
}

// Entry 0 is in neither list, since it is the stack pointer and not a handler; callers must leave
// it out themselves.
bool isNamedOrReserved(unsigned entry) {
    for (const NamedEntry& named : namedEntries) {
        if (named.entry == entry) {
            return true;
        }
    }
    for (unsigned reserved : reservedEntries) {
        if (reserved == entry) {
            return true;
        }
    }
    return false;
}

TEST(VectorTable, IsTheEightyWordConstantAtAddressZero) {
    const elfimage::Symbol& table = image::symbol("interruptVectors");
    EXPECT_EQ(table.value, image::flashBase);
    EXPECT_EQ(table.size, image::vectorTableBytes);
    EXPECT_EQ(table.type, STT_OBJECT);
    EXPECT_EQ(table.binding, STB_GLOBAL);

    const elfimage::Section& section = image::pulsetach().sections().at(table.sectionIndex);
    EXPECT_EQ(section.address, image::flashBase);
    EXPECT_EQ(section.size, image::vectorTableBytes) << "nothing else shares the table's section";
    EXPECT_EQ(section.flags & SHF_WRITE, 0u) << "the table is constant";
}

TEST(VectorTable, StartsWithTheTopOfRamAsStackPointer) {
    const auto entries = vectorTable();
    // The core lowers the stack pointer before it stores, so the initial value may be the address
    // just past the last usable word. The second check ties the same word to the image's own
    // symbol.
    EXPECT_EQ(entries[0], image::ramEnd);
    EXPECT_EQ(entries[0], image::symbol("stack_top").value);
}

TEST(VectorTable, NamesEachHandlerAtItsEntryWithTheThumbBit) {
    const auto entries = vectorTable();
    for (const NamedEntry& named : namedEntries) {
        SCOPED_TRACE(std::string("entry ") + std::to_string(named.entry) + ": " + named.handler);
        const elfimage::Symbol& handler = image::symbol(named.handler);
        EXPECT_EQ(handler.type, STT_FUNC);
        EXPECT_EQ(handler.binding, STB_GLOBAL);
        // Compared without masking, because the symbol's value carries the Thumb bit just as the
        // table word must. The next check would still catch both being even.
        EXPECT_EQ(entries[named.entry], handler.value);
        EXPECT_EQ(entries[named.entry] & 1u, 1u) << "the core runs Thumb code only";
    }
}

TEST(VectorTable, ReservedEntriesAreZero) {
    const auto entries = vectorTable();
    for (unsigned entry : reservedEntries) {
        EXPECT_EQ(entries[entry], 0u) << "entry " << entry;
    }
}

TEST(VectorTable, EveryOtherEntryIsTheDefaultHandler) {
    const auto entries = vectorTable();
    const std::uint32_t defaultHandler = image::symbol("defaultISR").value;
    // Counted so that a change to either list cannot quietly shrink what the loop checks. Of
    // entries 1 to 79, six are named and five reserved, which leaves 68: 7 system exceptions and
    // 61 IRQs.
    unsigned defaults = 0;
    for (unsigned entry = 1; entry < image::vectorCount; ++entry) {
        if (isNamedOrReserved(entry)) {
            continue;
        }
        EXPECT_EQ(entries[entry], defaultHandler) << "entry " << entry;
        ++defaults;
    }
    // Entries 4-6, 11, 12, 14, 15 and the 61 IRQs that nobody serves.
    EXPECT_EQ(defaults, 7u + 61u);
}

TEST(VectorTable, EveryHandlerHasAnAddressOfItsOwn) {
    // If two handlers shared code, the program counter could not tell which exception stopped in
    // it.
    std::set<std::uint32_t> addresses;
    for (const char* name : {"resetISR", "nmiISR", "faultISR", "defaultISR", "interrupto", "timer2",
                             "port4_ISR_handler"}) {
        // The insertion reports false when the address is already in the set, so the failure names
        // the later of the two handlers that share it.
        EXPECT_TRUE(addresses.insert(image::symbol(name).value).second) << name;
    }
}

TEST(DefaultHandlers, EachIsABranchToItself) {
    for (const char* name : {"nmiISR", "faultISR", "defaultISR"}) {
        SCOPED_TRACE(name);
        const elfimage::Symbol& handler = image::symbol(name);
        const auto code = thumb::instructionsOf(image::pulsetach(), handler);
        ASSERT_FALSE(code.empty());
        // Only the first instruction matters, since a branch to itself never reaches what follows.
        // Any other instruction gives no target, which compares unequal to an address and fails.
        EXPECT_EQ(thumb::branchTarget(code.front()), image::codeAddress(handler));
    }
}

TEST(ResetPath, ResetISRBranchesStraightIntoTheRuntime) {
    const elfimage::Symbol& reset = image::symbol("resetISR");
    EXPECT_EQ(image::pulsetach().entry(), reset.value) << "a debugger's load starts here too";
    const auto code = thumb::instructionsOf(image::pulsetach(), reset);
    // Stops the test here when the list is empty, as front() below needs an element. A call would
    // fail the target check, since branchTarget accepts plain branches only.
    ASSERT_EQ(code.size(), 1u) << "the branch and nothing else";
    EXPECT_EQ(thumb::branchTarget(code.front()), image::codeAddress(image::symbol("runtimeStart")));
}

}  // namespace
