// The engine hands every access to the bus at the instruction's own width and value, and the log
// stamps it with that instruction's PC: byte, halfword, word and the multi-word transfers.
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"

namespace board::testing {
namespace {

TEST(BusWidthTest, EachInstructionIsLoggedAtItsOwnWidthAndPc) {
    Board board(program("accesses"), logged());
    ASSERT_EQ(board.runUntilIdle(), StopReason::Idle);
    ASSERT_FALSE(board.error());
    struct Expected {
        const char* label;
        bool write;
        std::uint32_t address;
        unsigned width;
        std::uint32_t value;
    };
    // The rows are in execution order. A transfer of two words gives two records with the same PC,
    // the lower address first. The loads read 0x41 although strd wrote 1 last, because writing a
    // set-enable register only sets bits: 0x41 | 1 is still 0x41.
    const Expected expected[] = {
        {"hold_watchdog_write", true, 0x4000480C, 16, 0x5A80},  // the start-up's
        {"access_strb", true, 0x40004C03, 8, 0x5A},
        {"access_ldrb", false, 0x40004C03, 8, 0x5A},
        {"access_strh", true, 0x40000014, 16, 0x1234},
        {"access_ldrh", false, 0x40000014, 16, 0x1234},
        {"access_str", true, 0xE000E100, 32, 0x41},
        {"access_strd", true, 0xE000E100, 32, 1},
        {"access_strd", true, 0xE000E104, 32, 2},
        {"access_ldrd", false, 0xE000E100, 32, 0x41},
        {"access_ldrd", false, 0xE000E104, 32, 2},
        {"access_ldm", false, 0xE000E100, 32, 0x41},
        {"access_ldm", false, 0xE000E104, 32, 2},
    };
    const auto& records = board.accessLog().records();
    // Fatal on a mismatch, because the loop indexes the table by record; it also catches an access
    // that is logged twice or split.
    ASSERT_EQ(records.size(), std::size(expected));
    Cycles last = 0;
    for (std::size_t index = 0; index < records.size(); ++index) {
        const Expected& e = expected[index];
        const AccessRecord& r = records[index];
        EXPECT_EQ(r.pc, label(board, e.label)) << index;
        EXPECT_EQ(r.write, e.write) << index;
        EXPECT_EQ(r.address, e.address) << index;
        EXPECT_EQ(r.width, e.width) << index;
        EXPECT_EQ(r.value, e.value) << index;
        // Equal stamps are accepted, so two records may share a cycle, but time may not run
        // backwards.
        EXPECT_GE(r.cycle, last) << index;
        last = r.cycle;
    }
    // Names are also found for the second word of a pair and for a byte at an odd address.
    EXPECT_EQ(board.registerName(0xE000E104), "NVIC ISER1");
    EXPECT_EQ(board.registerName(0x40004C03), "ports P2 output");
}

}  // namespace
}  // namespace board::testing
