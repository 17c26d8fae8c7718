// A debugger's ranges over a bus of registers of mixed widths: split into one access per
// register at its own width, and refused with the first byte no register holds.
#include "board/bus/DebuggerAccess.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "board/bus/Bus.h"
#include "board/engine/Emulator.h"

namespace board::testing {
namespace {

constexpr std::uint32_t kBase = 0x40000000;

// Registers of every width, a read-only one and a gap:
//   0x0 16-bit "half", 0x2 8-bit "byte", 0x3 8-bit read-only "status", 0x4 32-bit "word",
//   0x8 to 0xB nothing, 0xC 16-bit "last".
class MixedWidths final : public Peripheral {
  public:
    explicit MixedWidths(FaultSink& faults) : Peripheral("mixed", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override {
        const unsigned width = widthAt(offset);
        if (width == 0) return noRegister(access);
        if (!hasWidth(access, width, offset)) return 0;
        return values_.at(offset);
    }
    void write(std::uint32_t offset, const Access& access) override {
        const unsigned width = widthAt(offset);
        if (width == 0) {
            noRegister(access);
            return;
        }
        if (!hasWidth(access, width, offset)) return;
        if (offset == 0x3) {
            readOnly(access, offset);
            return;
        }
        values_[offset] = access.value;
        writes.push_back(offset);
    }
    void reset() override {}
    std::string registerName(std::uint32_t offset) const override {
        switch (offset) {
            case 0x0:
                return "half";
            case 0x2:
                return "byte";
            case 0x3:
                return "status";
            case 0x4:
                return "word";
            case 0xC:
                return "last";
            default:
                return "";
        }
    }

    std::vector<std::uint32_t> writes;  // offsets, in order

  private:
    static unsigned widthAt(std::uint32_t offset) {
        switch (offset) {
            case 0x0:
            case 0xC:
                return 16;
            case 0x2:
            case 0x3:
                return 8;
            case 0x4:
                return 32;
            default:
                return 0;
        }
    }

    std::map<std::uint32_t, std::uint32_t> values_{
        {0x0, 0xA1A0}, {0x2, 0xB0}, {0x3, 0xC0}, {0x4, 0xD3D2D1D0}, {0xC, 0xE1E0}};
};

class NoListener final : public BusListener {
  public:
    void afterGuestAccess(const Access&) override {}
};

class DebuggerAccessTest : public ::testing::Test {
  protected:
    DebuggerAccessTest() {
        bus.attach(kBase, 0x10, model);
        bus.map();
    }

    Emulator emulator;
    RecordingFaults faults;
    InstructionContext context;
    NoListener listener;
    Bus bus{emulator, faults, context, listener};
    MixedWidths model{bus.refusals()};
    DebuggerAccess port{bus};
};

TEST_F(DebuggerAccessTest, ReadsSplitIntoEachRegistersOwnWidth) {
    struct Case {
        std::uint32_t offset;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {0x0, {0xA0, 0xA1, 0xB0, 0xC0, 0xD0, 0xD1, 0xD2, 0xD3}},  // all widths in one range
        {0x1, {0xA1}},                                            // a byte of a 16-bit register
        {0x1, {0xA1, 0xB0, 0xC0, 0xD0}},                          // starting inside one
        {0x6, {0xD2, 0xD3}},                                      // the top half of a word
        {0xD, {0xE1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<std::uint8_t> out(c.bytes.size(), 0x55);
        const auto refused = port.read(kBase + c.offset, out);
        EXPECT_FALSE(refused) << refused->reason;
        EXPECT_EQ(out, c.bytes);
    }
    EXPECT_TRUE(faults.errors.empty());  // a debugger's accesses are not the guest's errors
}

TEST_F(DebuggerAccessTest, RefusalNamesTheFirstByteNoRegisterHolds) {
    struct Case {
        std::uint32_t offset;
        std::size_t size;
        std::uint32_t stoppedAt;
        std::string reason;
    };
    const Case cases[] = {
        {0x4, 8, kBase + 0x8, "no mixed register at this address"},
        {0x8, 2, kBase + 0x8, "no mixed register at this address"},
        {0x10, 2, kBase + 0x10, "no peripheral is modelled at this address"},  // no model
        {0x1000, 4, kBase + 0x1000, "nothing is mapped at this address"},      // past the page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<std::uint8_t> out(c.size);
        const auto refused = port.read(kBase + c.offset, out);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->address, c.stoppedAt);
        EXPECT_EQ(refused->reason, c.reason);
    }
}

TEST_F(DebuggerAccessTest, WritesCoverWholeRegistersAndChangeNothingWhenTheRangeIsBad) {
    const std::uint8_t all[] = {0x10, 0x11, 0x12};  // half and byte
    EXPECT_FALSE(port.write(kBase, all));
    EXPECT_EQ(model.writes, (std::vector<std::uint32_t>{0x0, 0x2}));
    std::vector<std::uint8_t> back(3);
    ASSERT_FALSE(port.read(kBase, back));
    EXPECT_EQ(back, std::vector<std::uint8_t>(std::begin(all), std::end(all)));

    struct Case {
        std::uint32_t offset;
        std::vector<std::uint8_t> bytes;
        std::uint32_t stoppedAt;
        std::string reason;
    };
    const Case cases[] = {
        {0x1, {0}, kBase + 0x1, "a write must cover all of the 16-bit mixed half register"},
        {0x4, {1, 2, 3, 4, 5}, kBase + 0x8, "no mixed register at this address"},
        {0x2,
         {1, 2, 3, 4},
         kBase + 0x4,
         "a write must cover all of the 32-bit mixed word register"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        model.writes.clear();
        const auto refused = port.write(kBase + c.offset, c.bytes);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->address, c.stoppedAt);
        EXPECT_EQ(refused->reason, c.reason);
        EXPECT_FALSE(refused->partlyDone);
        EXPECT_TRUE(model.writes.empty());
    }
}

TEST_F(DebuggerAccessTest, ReadOnlyRegisterStopsAWriteAfterTheRegistersBeforeIt) {
    const std::uint8_t bytes[] = {0x21, 0x22};  // byte, then the read-only status
    const auto refused = port.write(kBase + 0x2, bytes);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->address, kBase + 0x3);
    EXPECT_EQ(refused->reason, "the mixed status register is read-only");
    EXPECT_TRUE(refused->partlyDone);
    EXPECT_EQ(model.writes, std::vector<std::uint32_t>{0x2});
}

}  // namespace
}  // namespace board::testing
