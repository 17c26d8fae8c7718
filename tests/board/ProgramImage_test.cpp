// What the board takes from the image's ELF file: the stack's range by the first naming the image
// supports (or its vector table), which the RAM guard then allows, and a refusal of an image
// whose stack lies outside RAM.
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

constexpr std::uint32_t kEndOfBss = 0;  // stands for the program's own __bss_end

struct StackCase {
    const char* program;
    StackRule rule;
    std::uint32_t bottom;  // kEndOfBss: where the program's zero-filled data ends
    std::uint32_t top;
};

// The program's name, for the test's name in CTest.
void PrintTo(const StackCase& c, std::ostream* out) {
    *out << c.program;
}

class StackRuleTest : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackRuleTest, FindsTheStackByTheFirstRuleTheImageSupports) {
    const StackCase& c = GetParam();
    const ProgramImage image(program(c.program), Board::kRam);
    const std::uint32_t bottom =
        c.bottom == kEndOfBss ? image.symbol("__bss_end").address : c.bottom;
    EXPECT_EQ(image.stackRule(), c.rule) << name(image.stackRule());
    EXPECT_EQ(image.stack().begin, bottom);
    EXPECT_EQ(image.stack().end, c.top);
}

INSTANTIATE_TEST_SUITE_P(
    Conventions, StackRuleTest,
    ::testing::Values(
        StackCase{"faults", StackRule::StackSymbols, 0x2000FE00, 0x20010000},
        StackCase{"faults_low_stack", StackRule::StackSymbols, 0x20008000, 0x20010000},
        StackCase{"faults_limit_top", StackRule::LimitAndTop, 0x2000F000, 0x20010000},
        StackCase{"faults_estack_size", StackRule::EstackAndSize, 0x2000F800, 0x20010000},
        // Without a size the stack may grow down until it meets the data.
        StackCase{"faults_estack", StackRule::EstackToData, kEndOfBss, 0x2000C000},
        StackCase{"faults_no_stack", StackRule::InitialStackToData, kEndOfBss, 0x20010000}),
    [](const ::testing::TestParamInfo<StackCase>& param) {
        return std::string(param.param.program);
    });

#ifdef PULSETACH_ELF
TEST(ProgramImageTest, StackSectionOfTheLinkerScriptBoundsTheVectorTableStack) {
    // Without its symbols the real image keeps its .stack section, which ends at the initial
    // stack pointer: that section is the stack, not data for the stack to grow down to.
    const ProgramImage named(PULSETACH_ELF, Board::kRam);
    const ProgramImage unnamed(program("pulsetach_unnamed_stack"), Board::kRam);
    EXPECT_EQ(unnamed.stackRule(), StackRule::InitialStackToData);
    EXPECT_EQ(unnamed.stack().begin, named.stack().begin);
    EXPECT_EQ(unnamed.stack().end, named.stack().end);
}
#endif

struct RefusedCase {
    const char* program;
    const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.program;
}

class RefusedImageTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedImageTest, SaysWhyTheStackCannotBeUsed) {
    try {
        const ProgramImage image(program(GetParam().program), Board::kRam);
        ADD_FAILURE() << "loaded, stack by " << name(image.stackRule());
    } catch (const BoardError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, RefusedImageTest,
    ::testing::Values(RefusedCase{"faults_stack_outside",
                                  "the initial stack pointer 0x30000000 in the vector table lies "
                                  "outside RAM [0x20000000, 0x20010000)"},
                      RefusedCase{"faults_estack_leaves_ram",
                                  "the stack [0x1ffff900, 0x20000100) from "
                                  "_estack/_Min_Stack_Size lies outside RAM"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) {
        return std::string(param.param.program);
    });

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

TEST(ProgramImageTest, ImageWithOnlyAVectorTableRunsWithItsStack) {
    // Case 8's store lies in the stack the vector table gives: from the data up to the top.
    constexpr std::uint32_t kStoreToRam = 8;
    Board board(program("faults_no_stack"));
    select(board, kStoreToRam);
    EXPECT_EQ(board.runFor(10'000), StopReason::TimeReached);
    EXPECT_FALSE(board.error()) << board.error()->message;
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
