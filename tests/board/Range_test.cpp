// Address ranges: which accesses lie wholly inside, up to the top of the 32-bit address space,
// where a sum of address and size no longer fits 32 bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/Types.h"

namespace board {
namespace {

struct ContainsCase {
    Range range;
    std::uint32_t address;
    std::uint32_t size;
    bool inside;
};

const ContainsCase kContainsCases[] = {
    {{0x00000000, 0x00040000}, 0x00000000, 4, true},
    {{0x00000000, 0x00040000}, 0x0003fffc, 4, true},
    {{0x00000000, 0x00040000}, 0x0003fffe, 4, false},  // runs past the end
    {{0x00000000, 0x00040000}, 0x00040000, 1, false},
    {{0x20000000, 0x20010000}, 0x1fffffff, 1, false},  // before the start
    {{0x20000000, 0x20010000}, 0x20000000, 0x10000, true},
    {{0x20000000, 0x20010000}, 0x20000000, 0x10001, false},
    // Address plus size reaches 2^32 and would wrap round to the start of a range at 0.
    {{0x00000000, 0x00040000}, 0xfffffff0, 0x10, false},
    {{0x00000000, 0x00040000}, 0xfffffffc, 4, false},
    {{0x00000000, 0x00040000}, 0xffffffff, 1, false},
    {{0x00000000, 0x00040000}, 0xffffff00, 0x100, false},
    {{0x20000000, 0x20010000}, 0xffffffff, 0x20000002, false},
    {{0x00000000, 0x00040000}, 0x00000010, 0xfffffff0, false},
    // A range that ends at the last address holds it.
    {{0xe0000000, 0xffffffff}, 0xfffffffe, 1, true},
    {{0xe0000000, 0xffffffff}, 0xfffffffe, 2, false},
};

TEST(RangeTest, ContainsOnlyAccessesWhollyInside) {
    for (const ContainsCase& c : kContainsCases) {
        EXPECT_EQ(c.range.contains(c.address, c.size), c.inside)
            << hex(c.address) << " size " << hex(c.size) << " in [" << hex(c.range.begin) << ", "
            << hex(c.range.end) << ")";
    }
}

}  // namespace
}  // namespace board
