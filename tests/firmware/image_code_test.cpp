// What the image's code is made of: single-precision hardware floating point only, no library
// routines, no division, no sleeping, and handlers without calls.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>

#include "image_fixture.hpp"
#include "thumb_code.hpp"

namespace {

// The run-time helper routines a compiler calls for floating point it cannot do in hardware and
// for division: the EABI helpers (__aeabi_fmul, __aeabi_d2f, __aeabi_uidiv, ...) and the classic
// libgcc names (__addsf3, __floatunsisf, __extendsfdf2, __udivsi3, ...).
bool isFloatOrDivisionHelper(const std::string& name) {
    // Three families, tried against the whole name: everything that starts with __aeabi_, helpers
    // with sf or df in the name, and integer division. __extendsfdf2 matches the second as
    // "extendsf", "df", "2"; __udivsi3 matches the third. The first also takes in __aeabi_ helpers
    // that have nothing to do with arithmetic.
    static const std::regex helper(
        "^__aeabi_.*"
        "|^__[a-z]*(sf|df)[a-z]*[0-9]?$"
        "|^__u?(div|mod|divmod)(si|di)[34]$");
    return std::regex_match(name, helper);
}

// The next test passes when nothing matches, so a pattern that had stopped matching would go
// unnoticed there. This one pins it from both sides, with names it must find and names it must
// leave alone.
TEST(ImageCode, HelperNamePatternKnowsTheRoutinesItLooksFor) {
    for (const char* name :
         {"__aeabi_fmul", "__aeabi_fdiv", "__aeabi_ui2f", "__aeabi_d2f", "__aeabi_dadd",
          "__aeabi_uidiv", "__aeabi_idivmod", "__addsf3", "__mulsf3", "__divsf3", "__floatunsisf",
          "__fixsfsi", "__extendsfdf2", "__truncdfsf2", "__adddf3", "__udivsi3"}) {
        EXPECT_TRUE(isFloatOrDivisionHelper(name)) << name;
    }
    for (const char* name : {"interrupto", "timer2", "main", "stack_top", "x", "__stack"}) {
        EXPECT_FALSE(isFloatOrDivisionHelper(name)) << name;
    }
}

TEST(ImageCode, LinksNoSoftwareFloatingPointOrDivisionRoutine) {
    for (const elfimage::Symbol& symbol : image::pulsetach().symbols()) {
        EXPECT_FALSE(isFloatOrDivisionHelper(symbol.name)) << symbol.name;
    }
}

TEST(ImageCode, IsBuiltForTheHardFloatAbi) {
    const elfimage::ElfImage& elf = image::pulsetach();
    EXPECT_EQ(elf.machine(), EM_ARM);
    // The EABI version is a field of several bits, so it is masked out and compared as a whole;
    // the hard-float flag below is a single bit.
    EXPECT_EQ(elf.flags() & EF_ARM_EABIMASK, EF_ARM_EABI_VER5);
    EXPECT_NE(elf.flags() & EF_ARM_ABI_FLOAT_HARD, 0u) << "floating-point values in FPU registers";
}

TEST(ImageCode, HasNoDoublePrecisionDivisionOrWaitInstruction) {
    const auto code = thumb::allCode(image::pulsetach());
    // The loop below passes on an empty list, so the scan must first prove that it decoded a fair
    // amount of code.
    ASSERT_GT(code.size(), 100u) << "the scan must see the image's code";
    for (const thumb::Instruction& instruction : code) {
        SCOPED_TRACE(testing::Message() << "at 0x" << std::hex << instruction.address);
        EXPECT_FALSE(thumb::isDoublePrecision(instruction));
        EXPECT_FALSE(thumb::isIntegerDivide(instruction));
        EXPECT_FALSE(thumb::isWaitForInterruptOrEvent(instruction)) << "the core never sleeps";
    }
}

// Each match overwrites the address kept for its kind, so the order checks at the end mean
// something only together with the counts of exactly one. The order is that of addresses in the
// function, not of execution.
TEST(PeriodStep, RateIsOneUnsignedConversionOneMultiplyOneDivideInThatOrder) {
    const auto code = thumb::instructionsOf(image::pulsetach(), image::symbol("interrupto"));
    std::size_t conversions = 0, multiplies = 0, divides = 0;
    std::uint32_t conversionAt = 0, multiplyAt = 0, divideAt = 0;
    for (const thumb::Instruction& instruction : code) {
        // A signed conversion would turn counts from 0x80000000 up into negative rates.
        EXPECT_FALSE(thumb::isConvertS32ToF32(instruction)) << "the count is unsigned";
        if (thumb::isConvertU32ToF32(instruction)) {
            ++conversions;
            conversionAt = instruction.address;
        }
        if (thumb::isMultiplyF32(instruction)) {
            ++multiplies;
            multiplyAt = instruction.address;
        }
        if (thumb::isDivideF32(instruction)) {
            ++divides;
            divideAt = instruction.address;
        }
    }
    EXPECT_EQ(conversions, 1u);
    EXPECT_EQ(multiplies, 1u);
    EXPECT_EQ(divides, 1u);
    EXPECT_LT(conversionAt, multiplyAt);
    EXPECT_LT(multiplyAt, divideAt);
}

TEST(Handlers, CallNothing) {
    for (const char* name : {"interrupto", "timer2", "port4_ISR_handler"}) {
        const auto code = thumb::instructionsOf(image::pulsetach(), image::symbol(name));
        // Without instructions the inner loop would check nothing. The assertion ends the whole
        // test, so the handlers after a failing one are not looked at.
        ASSERT_FALSE(code.empty()) << name;
        for (const thumb::Instruction& instruction : code) {
            EXPECT_FALSE(thumb::isCall(instruction))
                << name << " at 0x" << std::hex << instruction.address;
        }
    }
}

}  // namespace
