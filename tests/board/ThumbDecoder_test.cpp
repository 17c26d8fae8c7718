// The instruction decoder on encodings taken from the assembler's listing: each one's size,
// class and the facts the board and the image checks ask about.
#include "board/decode/ThumbDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace board::testing {
namespace {

using Class = InstructionClass;

// The address is not zero, so a target left as a bare offset would not match. The rows that branch
// to "." expect this address itself.
constexpr std::uint32_t kAt = 0x100;

// Halfwords as the listing shows them, first halfword first, into little-endian bytes.
std::vector<std::uint8_t> bytesOf(std::initializer_list<std::uint16_t> halfwords) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t halfword : halfwords) {
        // The low byte goes first within each halfword, but the halfwords keep their order. A b.w
        // given as 0xf7ff, 0xbffe becomes ff f7 fe bf, which is not the layout of one
        // little-endian 32-bit word.
        bytes.push_back(static_cast<std::uint8_t>(halfword));
        bytes.push_back(static_cast<std::uint8_t>(halfword >> 8));
    }
    return bytes;
}

// Rows fill these fields by position, so a new field belongs at the end, with a default, or the
// existing rows shift. The defaults let an instruction with no special facts stop at its mnemonic.
struct Case {
    const char* text;  // the listing's text, for the trace
    std::vector<std::uint8_t> bytes;
    unsigned size;
    Class kind;
    // The decoder's own spelling, which can differ from the listing's: mul.w comes back as mul,
    // b.n as b and ldmia as ldm, while ldr.w, b.w and wfe.w keep their suffix.
    const char* mnemonic;
    // True when the instruction itself tests something, as beq and cbz do. An IT instruction is
    // not conditional; its effect is described by itLength.
    bool conditional = false;
    // Set for whatever can change the program counter, including calls and a pop whose list
    // contains pc, and also for conditional branches that may fall through.
    bool writesPc = false;
    // Concerns arithmetic, conversions and moves: a conversion counts if either side is double.
    // Loads and stores of d registers leave it false and show their size in transfers.
    bool doublePrecision = false;
    // Counted in 32-bit words, not registers. Pushing r4-r7 and lr gives 5, but a d register
    // counts twice, so vpush {d8} gives 2 and d0-d1 gives 4.
    unsigned transfers = 0;
    // Present only when the encoding fixes the destination. Branches through a register, a table
    // or the stack (bx, blx r3, tbh, pop) have none. Offsets count from the instruction's address
    // plus 4: the cbz with offset 0 lands on 0x104, and b.n with offset -4 lands back on 0x100.
    std::optional<std::uint32_t> target = std::nullopt;
    // How many following instructions the block covers, given by the lowest set bit of the low
    // four bits. 0xbf06 ends in 0110, which means 3, and 0xbf18 ends in 1000, which means 1.
    unsigned itLength = 0;
};

TEST(ThumbDecoderTest, DecodesEachClassWithItsFacts) {
    const Case cases[] = {
        {"adds r0, #1", bytesOf({0x3001}), 2, Class::DataProcessing, "adds"},
        {"mul.w r0, r1, r0", bytesOf({0xfb01, 0xf000}), 4, Class::Multiply, "mul"},
        {"mla r0, r1, r2, r3", bytesOf({0xfb01, 0x3002}), 4, Class::MultiplyAccumulate, "mla"},
        {"umull r0, r1, r2, r3", bytesOf({0xfba2, 0x0103}), 4, Class::MultiplyLong, "umull"},
        {"udiv r0, r1, r2", bytesOf({0xfbb1, 0xf0f2}), 4, Class::Divide, "udiv"},
        {"ldr.w r0, [r1, #4]", bytesOf({0xf8d1, 0x0004}), 4, Class::Load, "ldr.w", false, false,
         false, 1},
        {"str r0, [r1]", bytesOf({0x6008}), 2, Class::Store, "str", false, false, false, 1},
        {"ldmia r0!, {r1, r2, r3}", bytesOf({0xc80e}), 2, Class::LoadMultiple, "ldm", false, false,
         false, 3},
        {"push {r4-r7, lr}", bytesOf({0xb5f0}), 2, Class::StoreMultiple, "push", false, false,
         false, 5},
        {"pop {r4-r7, pc}", bytesOf({0xbdf0}), 2, Class::LoadMultiple, "pop", false, true, false,
         5},
        {"b.n .", bytesOf({0xe7fe}), 2, Class::Branch, "b", false, true, false, 0, kAt},
        {"b.w .", bytesOf({0xf7ff, 0xbffe}), 4, Class::Branch, "b.w", false, true, false, 0, kAt},
        {"beq.n .", bytesOf({0xd0fe}), 2, Class::Branch, "beq", true, true, false, 0, kAt},
        {"cbz r0, .+4", bytesOf({0xb100}), 2, Class::Branch, "cbz", true, true, false, 0, kAt + 4},
        {"bx lr", bytesOf({0x4770}), 2, Class::Branch, "bx", false, true},
        {"tbh [pc, r0, lsl #1]", bytesOf({0xe8df, 0xf010}), 4, Class::Branch, "tbh", false, true},
        {"bl .", bytesOf({0xf7ff, 0xfffe}), 4, Class::Call, "bl", false, true, false, 0, kAt},
        {"blx r3", bytesOf({0x4798}), 2, Class::Call, "blx", false, true},
        {"itte eq", bytesOf({0xbf06}), 2, Class::IfThen, "itte", false, false, false, 0, {}, 3},
        {"it ne", bytesOf({0xbf18}), 2, Class::IfThen, "it", false, false, false, 0, {}, 1},
        {"cpsie i", bytesOf({0xb662}), 2, Class::StatusAccess, "cpsie"},
        {"msr PRIMASK, r0", bytesOf({0xf380, 0x8810}), 4, Class::StatusAccess, "msr"},
        {"dsb sy", bytesOf({0xf3bf, 0x8f4f}), 4, Class::Barrier, "dsb"},
        {"nop", bytesOf({0xbf00}), 2, Class::Hint, "nop"},
        {"wfi", bytesOf({0xbf30}), 2, Class::Wait, "wfi"},
        {"wfe.w", bytesOf({0xf3af, 0x8002}), 4, Class::Wait, "wfe.w"},
        {"udf #0", bytesOf({0xde00}), 2, Class::Exception, "udf"},
        {"vadd.f32 s0, s0, s1", bytesOf({0xee30, 0x0a20}), 4, Class::FpAddSubtract, "vadd.f32"},
        {"vadd.f64 d0, d1, d2", bytesOf({0xee31, 0x0b02}), 4, Class::FpAddSubtract, "vadd.f64",
         false, false, true},
        {"vmul.f32 s15, s15, s13", bytesOf({0xee67, 0x7aa6}), 4, Class::FpMultiply, "vmul.f32"},
        {"vnmul.f32 s0, s1, s2", bytesOf({0xee20, 0x0ac1}), 4, Class::FpMultiply, "vnmul.f32"},
        {"vmla.f32 s0, s1, s2", bytesOf({0xee00, 0x0a81}), 4, Class::FpMultiplyAccumulate,
         "vmla.f32"},
        {"vfma.f32 s0, s1, s2", bytesOf({0xeea0, 0x0a81}), 4, Class::FpMultiplyAccumulate,
         "vfma.f32"},
        {"vdiv.f32 s13, s15, s14", bytesOf({0xeec7, 0x6a87}), 4, Class::FpDivide, "vdiv.f32"},
        {"vsqrt.f32 s0, s1", bytesOf({0xeeb1, 0x0ae0}), 4, Class::FpSquareRoot, "vsqrt.f32"},
        {"vcvt.f32.u32 s15, s15", bytesOf({0xeef8, 0x7a67}), 4, Class::FpConvert, "vcvt.f32.u32"},
        {"vcvt.f64.f32 d0, s1", bytesOf({0xeeb7, 0x0ae0}), 4, Class::FpConvert, "vcvt.f64.f32",
         false, false, true},
        {"vcmp.f64 d0, d1", bytesOf({0xeeb4, 0x0b41}), 4, Class::FpCompare, "vcmp.f64", false,
         false, true},
        {"vmov s0, r0", bytesOf({0xee00, 0x0a10}), 4, Class::FpMove, "vmov"},
        {"vmov d0, r0, r1", bytesOf({0xec41, 0x0b10}), 4, Class::FpMove, "vmov", false, false,
         true},
        {"vmrs APSR_nzcv, fpscr", bytesOf({0xeef1, 0xfa10}), 4, Class::FpStatusAccess, "vmrs"},
        {"vldr s0, [r0]", bytesOf({0xed90, 0x0a00}), 4, Class::FpLoad, "vldr", false, false, false,
         1},
        {"vpush {d8}", bytesOf({0xed2d, 0x8b02}), 4, Class::FpStoreMultiple, "vpush", false, false,
         false, 2},
        {"vpush {s16-s31}", bytesOf({0xed2d, 0x8a10}), 4, Class::FpStoreMultiple, "vpush", false,
         false, false, 16},
        {"vstmia r1!, {s0-s15}", bytesOf({0xeca1, 0x0a10}), 4, Class::FpStoreMultiple, "vstmia",
         false, false, false, 16},
        {"vldmia r0, {d0-d1}", bytesOf({0xec90, 0x0b04}), 4, Class::FpLoadMultiple, "vldmia", false,
         false, false, 4},
    };
    // One decoder serves all rows in turn, so state carried from one decode to the next could
    // disturb a later row, such as the one after "it ne".
    const ThumbDecoder decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Instruction> decoded = decoder.decode(c.bytes, kAt);
        // The checks below dereference the result, so an empty one has to end the test here,
        // leaving the remaining rows untried.
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->address, kAt);
        EXPECT_EQ(decoded->size, c.size);
        EXPECT_EQ(decoded->kind, c.kind) << toString(decoded->kind);
        EXPECT_EQ(decoded->mnemonic, c.mnemonic);
        EXPECT_EQ(decoded->conditional, c.conditional);
        EXPECT_EQ(decoded->writesPc, c.writesPc);
        EXPECT_EQ(decoded->doublePrecision, c.doublePrecision);
        EXPECT_EQ(decoded->transfers, c.transfers);
        // Comparing the optionals fails on an unexpected target as well as on a missing or wrong
        // one.
        EXPECT_EQ(decoded->target, c.target);
        EXPECT_EQ(decoded->itLength, c.itLength);
        // The expectation comes from the name: in this table the floating-point rows, loads and
        // stores included, are exactly those whose mnemonic starts with v.
        const bool fpu = std::string_view(c.mnemonic).starts_with("v");
        EXPECT_EQ(decoded->floatingPoint(), fpu);
    }
}

TEST(ThumbDecoderTest, FindsTheExclusiveMonitorsInstructionsAndReadsOfControl) {
    struct MonitorCase {
        const char* text;
        std::vector<std::uint8_t> bytes;
        ExclusiveAccess exclusive;
        // The number of the register that receives a store's success result, 3 for the strex row
        // and 12 for strexh. It is 0 for everything else, and r0 is a real register too, so it
        // means something only together with ExclusiveAccess::Store.
        unsigned status;
        // Optional because register 0 is a valid destination. It is set only for a read of
        // CONTROL: reading PRIMASK or writing CONTROL leaves it empty.
        std::optional<unsigned> controlReadInto;
    };
    // The plain str, the PRIMASK read and the CONTROL write are near misses that must not be
    // reported.
    const MonitorCase cases[] = {
        {"ldrex r2, [r0]", bytesOf({0xe850, 0x2f00}), ExclusiveAccess::Load, 0, std::nullopt},
        {"ldrexb r2, [r0]", bytesOf({0xe8d0, 0x2f4f}), ExclusiveAccess::Load, 0, std::nullopt},
        {"strex r3, r2, [r0]", bytesOf({0xe840, 0x2300}), ExclusiveAccess::Store, 3, std::nullopt},
        {"strexh r12, r2, [r0]", bytesOf({0xe8c0, 0x2f5c}), ExclusiveAccess::Store, 12,
         std::nullopt},
        {"clrex", bytesOf({0xf3bf, 0x8f2f}), ExclusiveAccess::Clear, 0, std::nullopt},
        {"str r0, [r1]", bytesOf({0x6008}), ExclusiveAccess::None, 0, std::nullopt},
        {"mrs r5, CONTROL", bytesOf({0xf3ef, 0x8514}), ExclusiveAccess::None, 0, 5},
        {"mrs r0, PRIMASK", bytesOf({0xf3ef, 0x8010}), ExclusiveAccess::None, 0, std::nullopt},
        {"msr CONTROL, r0", bytesOf({0xf380, 0x8814}), ExclusiveAccess::None, 0, std::nullopt},
    };
    const ThumbDecoder decoder;
    for (const MonitorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Instruction> decoded = decoder.decode(c.bytes, kAt);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->exclusive, c.exclusive);
        EXPECT_EQ(decoded->exclusiveStatus, c.status);
        EXPECT_EQ(decoded->controlReadInto, c.controlReadInto);
    }
}

TEST(ThumbDecoderTest, SizeComesFromTheFirstHalfwordAlone) {
    struct SizeCase {
        std::uint16_t first;
        unsigned size;
    };
    // 11100 is the last 16-bit prefix (B); 11101, 11110 and 11111 start 32-bit instructions.
    for (const SizeCase& c : {SizeCase{0x0000, 2}, SizeCase{0xe7fe, 2}, SizeCase{0xe800, 4},
                              SizeCase{0xf000, 4}, SizeCase{0xf800, 4}, SizeCase{0xdfff, 2}}) {
        // The top five bits decide: 0xe7fe starts with 11100 and is 2 bytes long, while 0xe800
        // starts with 11101 and is 4. No decoder object or second halfword is needed, so a caller
        // can learn how much to fetch before decoding.
        EXPECT_EQ(ThumbDecoder::sizeOf(c.first), c.size) << std::hex << c.first;
    }
}

TEST(ThumbDecoderTest, TooFewBytesDecodeToNothing) {
    const ThumbDecoder decoder;
    EXPECT_FALSE(decoder.decode({}, kAt));
    // The first halfword announces 4 bytes but only 2 are there, so the decoder must return
    // nothing and not guess at the rest.
    const std::vector<std::uint8_t> half = bytesOf({0xf7ff});  // the first half of a b.w
    EXPECT_FALSE(decoder.decode(half, kAt));
    // A single byte does not even fill the halfword that gives the size.
    const std::vector<std::uint8_t> one = {0x01};
    EXPECT_FALSE(decoder.decode(one, kAt));
}

TEST(ThumbDecoderTest, EachDecodeStandsAloneAfterAnItBlock) {
    // An IT instruction must not make the next, separately decoded instruction conditional.
    const ThumbDecoder decoder;
    // This itte covers three instructions, so when executed the branch two bytes further on would
    // lie inside the block. A caller that needs the block's condition must keep track of it
    // itself.
    ASSERT_TRUE(decoder.decode(bytesOf({0xbf06}), kAt));
    const auto branch = decoder.decode(bytesOf({0xe7fe}), kAt + 2);
    ASSERT_TRUE(branch);
    EXPECT_FALSE(branch->conditional);
    // The name is checked as well, because a condition can also appear there as a suffix, as in
    // beq.
    EXPECT_EQ(branch->mnemonic, "b");
}

}  // namespace
}  // namespace board::testing
