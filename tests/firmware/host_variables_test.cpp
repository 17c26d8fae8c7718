// The variables the host finds by name: symbols, sizes, binding, where they live and what they
// start with.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image_fixture.hpp"

namespace {

struct HostVariable {
    const char* name;
    std::uint32_t size;
    std::uint32_t alignment;
    bool zeroInitialised;  // false: initialised from the flash image
};

constexpr HostVariable hostVariables[] = {
    {"x", 4, 4, false},        // unsigned long, edge count
    {"y", 4, 4, true},         // float, latest rate
    {"z", 4, 4, false},        // unsigned long, PWM compare value
    {"t", 1, 1, true},         // unsigned char, record flag
    {"o", 4, 4, true},         // unsigned int, fill level
    {"i", 6000 * 4, 4, true},  // float[6000], record buffer
    {"l", 4, 4, true},         // unsigned int
};

const elfimage::Section& sectionOf(const elfimage::Symbol& symbol) {
    return image::pulsetach().sections().at(symbol.sectionIndex);
}

TEST(HostVariables, AreGlobalObjectsOfTheirSizeUnderTheirPlainNames) {
    for (const HostVariable& variable : hostVariables) {
        SCOPED_TRACE(variable.name);
        const elfimage::Symbol& symbol = image::symbol(variable.name);
        EXPECT_EQ(symbol.type, STT_OBJECT);
        EXPECT_EQ(symbol.binding, STB_GLOBAL);
        EXPECT_EQ(symbol.size, variable.size);
    }
}

TEST(HostVariables, LieAlignedInRamBelowTheStack) {
    for (const HostVariable& variable : hostVariables) {
        SCOPED_TRACE(variable.name);
        const elfimage::Symbol& symbol = image::symbol(variable.name);
        EXPECT_TRUE(image::inRam(symbol.value, symbol.value + symbol.size));
        EXPECT_LE(symbol.value + symbol.size, image::stackBottom);
        // Naturally aligned, so that one host access sees the old or the new value, never a mix.
        EXPECT_EQ(symbol.value % variable.alignment, 0u);
    }
}

TEST(HostVariables, ZeroInitialisedOnesAreInZeroFilledMemoryTheOthersInTheDataImage) {
    for (const HostVariable& variable : hostVariables) {
        SCOPED_TRACE(variable.name);
        const elfimage::Section& section = sectionOf(image::symbol(variable.name));
        EXPECT_EQ(section.isZeroFilled(), variable.zeroInitialised) << "in " << section.name;
    }
}

TEST(HostVariables, XAndZStartAtZeroFromTheFlashImage) {
    for (const char* name : {"x", "z"}) {
        SCOPED_TRACE(name);
        const elfimage::Symbol& symbol = image::symbol(name);
        EXPECT_EQ(image::pulsetach().readWord(symbol.value), std::uint32_t{0});
    }
}

TEST(HostVariables, StartRamInTheirDocumentedOrder) {
    // The zero-initialised ones from the start of RAM, i first, then l, o, y, t; after them the
    // initialised ones, z then x.
    const char* const order[] = {"i", "l", "o", "y", "t", "z", "x"};
    EXPECT_EQ(image::symbol("i").value, image::ramBase);
    for (std::size_t k = 1; k < std::size(order); ++k) {
        const elfimage::Symbol& before = image::symbol(order[k - 1]);
        const elfimage::Symbol& after = image::symbol(order[k]);
        EXPECT_GE(after.value, before.value + before.size) << order[k - 1] << " then " << order[k];
    }
}

}  // namespace
