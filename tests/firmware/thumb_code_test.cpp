// The instruction scanner against instructions assembled by the toolchain's own assembler: one
// labelled instruction per class, double-precision forms included, and data that spells
// instructions inside the code.
#include "thumb_code.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "elfimage/elf_image.hpp"

namespace {

// Loaded at the first call and kept until the program ends, so the tests share one image.
const elfimage::ElfImage& samples() {
    static const elfimage::ElfImage loaded(THUMB_SAMPLES_PATH);
    return loaded;
}

// The instruction at a label of the samples.
thumb::Instruction at(const std::string& label) {
    const elfimage::Symbol* symbol = samples().findSymbol(label);
    if (symbol == nullptr) {
        throw std::runtime_error("no label " + label + " in the samples");
    }
    // Four bytes are enough for one wide instruction; when two narrow ones start there, only the
    // first is returned. The label's value is used as it stands, with bit 0 not cleared, so a
    // label must have an even address.
    const auto code =
        thumb::instructions(samples(), symbol->sectionIndex, symbol->value, symbol->value + 4);
    // When a label stands on data just before code, the scan begins at the code, and its first
    // instruction lies past the label. The address check turns that into an error instead of
    // returning the wrong instruction.
    if (code.empty() || code.front().address != symbol->value) {
        throw std::runtime_error("no instruction at " + label);
    }
    return code.front();
}

// One bit for each yes-or-no predicate of the scanner, so one number states the full expected
// answer for a sample. A new predicate needs a bit here and a line in the classification test.
enum Class : unsigned {
    none = 0,
    doublePrecision = 1u << 0,
    convertU32ToF32 = 1u << 1,
    convertS32ToF32 = 1u << 2,
    multiplyF32 = 1u << 3,
    divideF32 = 1u << 4,
    integerDivide = 1u << 5,
    call = 1u << 6,
    waits = 1u << 7,
};

// A predicate whose bit is missing from classes is expected to answer false, not left unchecked.
struct Sample {
    const char* label;
    unsigned classes;
    bool wide;
};

// Many of the rows marked none are near misses: the conversion in the other direction, the negated
// multiply, the multiply-add and the push of d8 must not be taken for the classes they resemble.
constexpr Sample classified[] = {
    {"convert_u32_to_f32", convertU32ToF32, true},
    {"convert_u32_to_f32_high", convertU32ToF32, true},
    {"convert_s32_to_f32", convertS32ToF32, true},
    {"convert_f32_to_u32", none, true},
    {"multiply_f32", multiplyF32, true},
    {"multiply_f32_high", multiplyF32, true},
    {"negate_multiply_f32", none, true},
    {"multiply_add_f32", none, true},
    {"divide_f32", divideF32, true},
    {"divide_f32_high", divideF32, true},
    {"add_f32", none, true},
    {"move_f32", none, true},
    {"load_f32", none, true},
    {"move_core_to_f32", none, true},
    {"status_to_core", none, true},
    {"push_d8", none, true},
    {"add_f64", doublePrecision, true},
    {"multiply_f64", doublePrecision, true},
    {"divide_f64", doublePrecision, true},
    {"move_f64", doublePrecision, true},
    {"compare_f64", doublePrecision, true},
    {"convert_f32_to_f64", doublePrecision, true},
    {"convert_f64_to_f32", doublePrecision, true},
    {"convert_u32_to_f64", doublePrecision, true},
    {"move_core_pair_to_f64", doublePrecision, true},
    {"move_f64_to_core_pair", doublePrecision, true},
    {"unsigned_divide", integerDivide, true},
    {"signed_divide", integerDivide, true},
    {"call", call, true},
    {"call_register", call, false},
    {"wait_for_interrupt", waits, false},
    {"wait_for_event", waits, false},
    {"wait_for_interrupt_wide", waits, true},
    {"branch_to_self", none, false},
    {"add_narrow", none, false},
    {"conditional_branch", none, false},
};

// Each sample is put to all eight predicates, so a false match fails just as a missed one does.
// For divide_f64 the set is 1, so isDoublePrecision must be true, while isDivideF32, whose bit is
// 16, must be false.
TEST(ThumbCode, ClassifiesEachSampleAsItsOwnClassAndNoOther) {
    for (const Sample& sample : classified) {
        SCOPED_TRACE(sample.label);
        const thumb::Instruction instruction = at(sample.label);
        EXPECT_EQ(instruction.wide, sample.wide);
        EXPECT_EQ(thumb::isDoublePrecision(instruction), (sample.classes & doublePrecision) != 0);
        EXPECT_EQ(thumb::isConvertU32ToF32(instruction), (sample.classes & convertU32ToF32) != 0);
        EXPECT_EQ(thumb::isConvertS32ToF32(instruction), (sample.classes & convertS32ToF32) != 0);
        EXPECT_EQ(thumb::isMultiplyF32(instruction), (sample.classes & multiplyF32) != 0);
        EXPECT_EQ(thumb::isDivideF32(instruction), (sample.classes & divideF32) != 0);
        EXPECT_EQ(thumb::isIntegerDivide(instruction), (sample.classes & integerDivide) != 0);
        EXPECT_EQ(thumb::isCall(instruction), (sample.classes & call) != 0);
        EXPECT_EQ(thumb::isWaitForInterruptOrEvent(instruction), (sample.classes & waits) != 0);
    }
}

// Targets are compared with label addresses, not fixed numbers, so the samples may move. The cases
// cover a branch to itself, one backward and one forward; the conditional branch must give nothing
// although it is a branch.
TEST(ThumbCode, FollowsUnconditionalBranchesBothWaysAndNothingElse) {
    const auto labelAddress = [](const char* label) { return samples().findSymbol(label)->value; };
    EXPECT_EQ(thumb::branchTarget(at("branch_to_self")), labelAddress("branch_to_self"));
    EXPECT_EQ(thumb::branchTarget(at("branch_back_wide")), labelAddress("convert_u32_to_f32"));
    EXPECT_EQ(thumb::branchTarget(at("branch_forward_wide")), labelAddress("after_pool"));
    EXPECT_EQ(thumb::branchTarget(at("conditional_branch")), std::nullopt);
    EXPECT_EQ(thumb::branchTarget(at("add_narrow")), std::nullopt);
}

TEST(ThumbCode, SkipsDataInsideTheCode) {
    // The pool is the half-open range from pool_word up to after_pool, so an instruction at
    // after_pool itself is code and allowed.
    const std::uint32_t poolBegin = samples().findSymbol("pool_word")->value;
    const std::uint32_t poolEnd = samples().findSymbol("after_pool")->value;
    const auto code = thumb::allCode(samples());
    bool reachedAfterPool = false;
    for (const thumb::Instruction& instruction : code) {
        EXPECT_FALSE(instruction.address >= poolBegin && instruction.address < poolEnd)
            << "read data at 0x" << std::hex << instruction.address << " as an instruction";
        // A scan that stopped at the pool would pass the check above. Finding an instruction that
        // starts exactly at after_pool shows that the walk resumed there and in step.
        reachedAfterPool = reachedAfterPool || instruction.address == poolEnd;
    }
    EXPECT_TRUE(reachedAfterPool) << "the code after the pool is read again";
}

}  // namespace
