// What the board takes from the image's ELF file: the stack's range from its symbols, which the
// RAM guard then allows, and a refusal of an image that does not say where its stack is.
#include "board/image/ProgramImage.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace board::testing
