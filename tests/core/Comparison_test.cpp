// The comparison on its own: what counts as a difference and what an uncompared slot hides.
#include "Comparison.h"

#include <gtest/gtest.h>

namespace core_test {
namespace {

// An observation of a run that finished with these words. The count is read before the words are
// moved away.
Observation done(std::vector<std::uint32_t> words) {
    Observation seen;
    seen.reachedDone = true;
    seen.count = static_cast<std::uint32_t>(words.size());
    seen.results = std::move(words);
    return seen;
}

TEST(Comparison, EqualRunsHaveNoDifference) {
    const CoreCase c{"Same", "same", nullptr, {}};
    EXPECT_TRUE(differences(c, done({1, 2, 3}), done({1, 2, 3})).empty());
}

// With no uncompared entries, all 32 bits of each slot count, and the equal slots 0 and 2 stay out
// of the list.
TEST(Comparison, NamesEachDifferingSlot) {
    const CoreCase c{"Slots", "slots", nullptr, {}};
    const auto found = differences(c, done({1, 2, 3}), done({1, 5, 3}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "slot 1: QEMU 0x00000002, the board 0x00000005");
}

TEST(Comparison, UncomparedBitsAreLeftOutAndTheRestCompared) {
    const CoreCase c{"Masked", "masked", nullptr, {{0, 0xF0, "low bits differ"}, {1, 0, "all"}}};
    // Under the mask 0xF0 both 0x1F and 0x10 become 0x10, and slot 1 has the mask 0, so 7 against
    // 9 does not count.
    EXPECT_TRUE(differences(c, done({0x1F, 7}), done({0x10, 9})).empty());
    // Now slot 0 gives 0x10 against 0x20, a difference in a compared bit. Slot 1 is equal.
    const auto found = differences(c, done({0x1F, 7}), done({0x2F, 7}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("slot 0"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("compared bits 0x000000f0"), std::string::npos) << found[0];
}

TEST(Comparison, CountsAndUnexpectedExceptionsDiffer) {
    const CoreCase c{"Count", "count", nullptr, {}};
    Observation board = done({1});
    board.unexpected = 3;
    // The word that only QEMU has is reported through the count, not as a slot, hence two lines.
    // The exception comes before the count.
    const auto found = differences(c, done({1, 2}), board);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "unexpected exception: QEMU 0, the board 3");
    EXPECT_EQ(found[1], "words recorded: QEMU 2, the board 1");
}

TEST(Comparison, ABoardThatStoppedElsewhereIsOneDifference) {
    const CoreCase c{"Stopped", "stopped", nullptr, {}};
    // reachedDone is left at its default. The board has no words and QEMU has one, yet the stop
    // must be the only line.
    Observation board;
    board.stop = "stopped at 0x00000100, not at results_done";
    const auto found = differences(c, done({1}), board);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "the board stopped at 0x00000100, not at results_done");
}

TEST(Comparison, ListsUncomparedSlotsWithBothValues) {
    const CoreCase c{"Listed", "listed", nullptr, {{1, 0, "reserved"}}};
    // The board recorded slot 0 only, so its value for slot 1 is "none" and not a number.
    const auto lines = uncomparedValues(c, done({0, 0xAB}), done({0}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0],
        "slot 1 compared only in bits 0x00000000 (reserved): QEMU 0x000000ab, the board none");
}

}  // namespace
}  // namespace core_test
