// What the board takes from the image's ELF file: the stack's range from its symbols, which the
// RAM guard then allows, and a refusal of an image that does not say where its stack is.
#include "board/image/ProgramImage.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "TestSupport.h"

namespace board::testing {
namespace {

TEST(ProgramImageTest, StackIsTheRangeBetweenTheStackSymbols) {
    EXPECT_EQ(ProgramImage(program("faults")).stack().begin, 0x2000FE00u);
    EXPECT_EQ(ProgramImage(program("faults")).stack().end, 0x20010000u);
    EXPECT_EQ(ProgramImage(program("faults_low_stack")).stack().begin, 0x20008000u);
}

TEST(ProgramImageTest, RamGuardAllowsTheStackTheImageNames) {
    // Case 8 stores to 0x20008000: outside the stack of the program as linked, inside the moved
    // one.
    constexpr std::uint32_t kStoreToRam = 8;
    Board linked(program("faults"));
    select(linked, kStoreToRam);
    EXPECT_EQ(linked.runFor(10'000), StopReason::Error);
    Board moved(program("faults_low_stack"));
    select(moved, kStoreToRam);
    EXPECT_EQ(moved.runFor(10'000), StopReason::TimeReached);
    EXPECT_FALSE(moved.error()) << moved.error()->message;
    EXPECT_EQ(moved.deepestStack(), 0x20010000u - 0x20008000u);
}

TEST(ProgramImageTest, ImageWithoutStackSymbolsIsRefused) {
    try {
        Board board(program("faults_no_stack"));
        ADD_FAILURE() << "loaded";
    } catch (const BoardError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("no stack: the board takes its range from the "
                            "symbols stack_bottom and stack_top"),
                  std::string::npos)
            << error.what();
    }
}

// A copy of a test program with the load address of its first loaded segment moved.
std::filesystem::path withFirstSegmentAt(const std::string& name, std::uint32_t address) {
    std::ifstream in(program(name), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    Elf32_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (unsigned index = 0; index < header.e_phnum; ++index) {
        const std::size_t at = header.e_phoff + std::size_t{index} * header.e_phentsize;
        Elf32_Phdr segment;
        std::memcpy(&segment, bytes.data() + at, sizeof segment);
        if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
        segment.p_paddr = address;
        std::memcpy(bytes.data() + at, &segment, sizeof segment);
        break;
    }
    const std::filesystem::path moved = std::filesystem::temp_directory_path() /
                                        (name + "_moved_" + std::to_string(getpid()) + ".elf");
    std::ofstream(moved, std::ios::binary).write(bytes.data(), std::ssize(bytes));
    return moved;
}

TEST(ProgramImageTest, SegmentOutsideFlashAndRamIsRefused) {
    // 0xffffff00 plus the segment's size wraps round past 2^32 into flash.
    for (const std::uint32_t address : {0x00040000u, 0x30000000u, 0xffffff00u, 0xfffffff0u}) {
        const std::filesystem::path moved = withFirstSegmentAt("faults", address);
        try {
            Board board(moved);
            ADD_FAILURE() << "loaded a segment at " << hex(address);
        } catch (const BoardError& error) {
            EXPECT_NE(std::string(error.what())
                          .find(": segment at " + hex(address) + " lies outside flash and RAM"),
                      std::string::npos)
                << error.what();
        }
        std::filesystem::remove(moved);
    }
}

}  // namespace
}  // namespace board::testing
