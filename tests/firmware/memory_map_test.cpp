// Everything in its region: flash from 0 holds the table, the code and the data image; RAM holds
// the variables and, at its top, the stack; the flash files hold exactly the flash contents.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "image_fixture.hpp"

namespace {

// The linker's symbols and the section header are checked separately against the same figures: RAM
// ends at 0x20010000, so the stack starts 512 bytes lower, at 0x2000FE00.
TEST(MemoryMap, StackIsTheTop512BytesOfRam) {
    EXPECT_EQ(image::symbol("stack_bottom").value, image::stackBottom);
    EXPECT_EQ(image::symbol("stack_top").value, image::ramEnd);
    const elfimage::Section* stack = image::pulsetach().findSection(".stack");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->address, image::stackBottom);
    EXPECT_EQ(stack->size, image::stackSize);
    EXPECT_TRUE(stack->isZeroFilled()) << "the stack takes no room in flash";
}

TEST(MemoryMap, EachAllocatedSectionIsInFlashOrInRamBelowTheStack) {
    for (const elfimage::Section& section : image::pulsetach().sections()) {
        // The stack is allocated and writable too, but lies above stackBottom and would fail the
        // limit below; it has its own test.
        if (!section.isAllocated() || section.name == ".stack") {
            continue;
        }
        SCOPED_TRACE(section.name);
        // The write flag alone decides the region: writable sections belong in RAM, the others in
        // flash. A RAM section may end exactly at stackBottom, because end() is exclusive.
        const bool writable = (section.flags & SHF_WRITE) != 0;
        if (writable) {
            EXPECT_TRUE(image::inRam(section.address, section.end()));
            EXPECT_LE(section.end(), image::stackBottom);
        } else {
            EXPECT_TRUE(image::inFlash(section.address, section.end()));
        }
        if (section.isExecutable()) {
            // The table takes 80 vectors of 4 bytes, so code may start at 0x140 at the earliest.
            EXPECT_GE(section.address, image::flashBase + image::vectorTableBytes)
                << "code comes after the vector table";
        }
    }
}

TEST(MemoryMap, EverythingLoadedFromTheFileGoesToFlash) {
    bool loadsAnything = false;
    for (const elfimage::Segment& segment : image::pulsetach().segments()) {
        // A segment without file bytes, such as one that only reserves zero-filled memory, puts
        // nothing into flash.
        if (segment.type != PT_LOAD || segment.fileSize == 0) {
            continue;
        }
        loadsAnything = true;
        // The physical address is the one that counts: initialised variables have their virtual
        // address in RAM but are stored in flash.
        EXPECT_TRUE(
            image::inFlash(segment.physicalAddress, segment.physicalAddress + segment.fileSize))
            << "segment for 0x" << std::hex << segment.virtualAddress;
    }
    EXPECT_TRUE(loadsAnything);
}

TEST(MemoryMap, InitialValuesAreStoredInFlashWhereTheRuntimeCopiesThemFrom) {
    const elfimage::Section* data = image::pulsetach().findSection(".data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(image::symbol("data_start").value, data->address);
    EXPECT_EQ(image::symbol("data_end").value, data->end());
    // The symbol's value is itself the flash address, not the place of a variable that holds it.
    const std::uint32_t load = image::symbol("data_load").value;
    EXPECT_TRUE(image::inFlash(load, load + data->size));
    const elfimage::Section* text = image::pulsetach().findSection(".text");
    ASSERT_NE(text, nullptr);
    // The stored values must start after the code, or the two would overlap in flash.
    EXPECT_GE(load, text->end());
    // The segment that carries .data is loaded at that flash address.
    bool found = false;
    for (const elfimage::Segment& segment : image::pulsetach().segments()) {
        // Only a segment that begins exactly at .data is accepted, and found makes the test fail
        // when there is none.
        if (segment.type == PT_LOAD && segment.virtualAddress == data->address) {
            EXPECT_EQ(segment.physicalAddress, load);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(MemoryMap, ZeroFilledRangeCoversTheZeroInitialisedSectionFromRamStart) {
    const elfimage::Section* bss = image::pulsetach().findSection(".bss");
    ASSERT_NE(bss, nullptr);
    EXPECT_EQ(bss->address, image::ramBase);
    EXPECT_EQ(image::symbol("bss_start").value, bss->address);
    EXPECT_EQ(image::symbol("bss_end").value, bss->end());
    EXPECT_EQ(bss->end() % 4, 0u) << "the runtime fills whole words";
}

// The flash contents as a programmer would write them: every loaded byte at its physical address.
std::vector<std::uint8_t> flashContents() {
    std::vector<std::uint8_t> flash;
    const elfimage::ElfImage& elf = image::pulsetach();
    for (const elfimage::Section& section : elf.sections()) {
        if (!section.isAllocated() || section.isZeroFilled() || section.size == 0) {
            continue;
        }
        // Without a covering segment the section's own address stands. Otherwise its offset in the
        // segment carries over: with a segment at virtual 0x20000100 and physical 0x1000, a
        // section at 0x20000110 goes to 0x1010.
        std::uint32_t physical = section.address;
        for (const elfimage::Segment& segment : elf.segments()) {
            if (segment.type == PT_LOAD && section.address >= segment.virtualAddress &&
                section.end() <= segment.virtualAddress + segment.memorySize) {
                physical = segment.physicalAddress + (section.address - segment.virtualAddress);
            }
        }
        // The address becomes an index into the vector, so a section left at a RAM address would
        // blow it up to over 512 MB. It is reported as a failure and left out.
        if (!image::inFlash(physical, physical + section.size)) {
            ADD_FAILURE() << section.name << " is loaded outside flash";
            continue;
        }
        // Flash starts at 0, so address and index are the same. The vector only grows, which lets
        // sections come in any order, and gaps between them read as 0.
        if (flash.size() < physical + section.size) {
            flash.resize(physical + section.size, 0);
        }
        std::copy(section.bytes.begin(), section.bytes.end(),
                  flash.begin() + static_cast<std::ptrdiff_t>(physical));
    }
    return flash;
}

TEST(BuildOutputs, RawImageIsExactlyTheFlashContents) {
    std::ifstream file(PULSETACH_BIN_PATH, std::ios::binary);
    ASSERT_TRUE(file) << "cannot open " << PULSETACH_BIN_PATH;
    const std::vector<std::uint8_t> bin{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
    const std::vector<std::uint8_t> expected = flashContents();
    // Rules out a pass in which an empty file equals empty expected contents.
    ASSERT_GE(expected.size(), image::vectorTableBytes);
    EXPECT_EQ(bin.size(), expected.size()) << "no RAM address may stretch the raw image";
    // The sizes are compared first because this check says only that the contents differ, not
    // where.
    EXPECT_TRUE(bin == expected);
}

}  // namespace
