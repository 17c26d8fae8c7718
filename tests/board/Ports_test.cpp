// The digital I/O model on its own: pin levels, edges, flags and the port requests.
#include "board/models/Ports.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "board/models/ChipLayout.h"

namespace board::testing {
namespace {

// A port register's address on the chip.
std::uint32_t address(unsigned port, std::uint32_t reg) {
    return chip::kPorts.base + Ports::offsetOf(port, reg);
}

class PortsTest : public ::testing::Test {
  protected:
    void SetUp() override { ports.reset(); }
    void write(unsigned port, std::uint32_t reg, std::uint8_t value, Cycles at = 0) {
        ports.write(Ports::offsetOf(port, reg), guestWrite(address(port, reg), 8, value, at));
    }
    std::uint8_t read(unsigned port, std::uint32_t reg) {
        return static_cast<std::uint8_t>(
            ports.read(Ports::offsetOf(port, reg), guestRead(address(port, reg), 8)));
    }

    RecordingFaults faults;
    RecordingIrqs irqs;
    Ports ports{faults, irqs, chip::kPorts.irqs.first};
};

TEST_F(PortsTest, RegisterAddressesFollowThePairedLayout) {
    EXPECT_EQ(address(1, Ports::kInput), 0x40004C00u);
    EXPECT_EQ(address(2, Ports::kOutput), 0x40004C03u);
    EXPECT_EQ(address(4, Ports::kInterruptFlag), 0x40004C3Du);
    EXPECT_EQ(address(5, Ports::kEdgeSelect), 0x40004C58u);
    EXPECT_EQ(address(8, Ports::kSelect0), 0x40004C6Bu);
    for (unsigned port = 1; port <= 6; ++port) EXPECT_EQ(chip::portIrq(port), 34 + port);
    EXPECT_EQ(chip::portIrq(4), 38u);
}

TEST_F(PortsTest, RisingEdgeSetsTheFlagWhetherOrNotItsInterruptIsEnabled) {
    ports.drive(4, 4, Drive::High, 10);
    EXPECT_EQ(read(4, Ports::kInterruptFlag), 0x10);
    EXPECT_FALSE(irqs.level(38));
    // The flag was set before the enable, so the request must rise on the enable write itself,
    // with no new edge.
    write(4, Ports::kInterruptEnable, 0x10);
    EXPECT_TRUE(irqs.level(38));
    ports.drive(4, 4, Drive::Low, 20);  // falling: nothing new
    // Writing 0 to a flag bit clears it, and the request falls with the last enabled flag.
    write(4, Ports::kInterruptFlag, 0x00);
    EXPECT_FALSE(irqs.level(38));
    EXPECT_EQ(read(4, Ports::kInterruptFlag), 0x00);
}

TEST_F(PortsTest, EdgeSelectOneCountsFallingEdges) {
    // The edge must be selected before the pin moves, or the rise at cycle 10 would set the flag.
    write(4, Ports::kEdgeSelect, 0x10);
    ports.drive(4, 4, Drive::High, 10);
    EXPECT_EQ(read(4, Ports::kInterruptFlag), 0x00);
    ports.drive(4, 4, Drive::Low, 20);
    EXPECT_EQ(read(4, Ports::kInterruptFlag), 0x10);
}

// The enable 0x30 covers pins 4 and 5, and three edges make the flags 0x70. Writing 0x60 leaves
// pin 5 to hold the request; writing 0x40 leaves just pin 6, which is not enabled, so the request
// falls.
TEST_F(PortsTest, RequestStandsWhileAnyEnabledFlagIsSet) {
    write(4, Ports::kInterruptEnable, 0x30);
    ports.drive(4, 4, Drive::High, 10);
    ports.drive(4, 5, Drive::High, 11);
    ports.drive(4, 6, Drive::High, 12);     // not enabled
    write(4, Ports::kInterruptFlag, 0x60);  // clear pin 4 only
    EXPECT_TRUE(irqs.level(38));
    write(4, Ports::kInterruptFlag, 0x40);
    EXPECT_FALSE(irqs.level(38));
    write(4, Ports::kInterruptFlag, 0x10);  // software sets a flag
    EXPECT_TRUE(irqs.level(38));
}

TEST_F(PortsTest, PullUpReadsHighUntilDrivenLow) {
    EXPECT_EQ(read(1, Ports::kInput) & 0x10, 0);  // floating reads 0
    write(1, Ports::kOutput, 0x10);
    // On an input pin the output bit picks the direction of the pull. It is written first, so
    // enabling the pull is the step that lifts the pin and makes the edge.
    write(1, Ports::kPullEnable, 0x10);
    EXPECT_EQ(read(1, Ports::kInput) & 0x10, 0x10);
    EXPECT_EQ(read(1, Ports::kInterruptFlag) & 0x10, 0x10);  // the pull-up made a rising edge
    ports.drive(1, 4, Drive::Low, 50);
    EXPECT_EQ(read(1, Ports::kInput) & 0x10, 0);
    // Released hands the pin back to the pull-up, which is still enabled, so it reads high without
    // another register write.
    ports.drive(1, 4, Drive::Released, 60);
    EXPECT_EQ(read(1, Ports::kInput) & 0x10, 0x10);
}

TEST_F(PortsTest, OutputPinReadsItsOwnLevelWhateverDrivesIt) {
    write(2, Ports::kDirection, 0x01);
    write(2, Ports::kOutput, 0x01);
    ports.drive(2, 0, Drive::Low, 5);
    EXPECT_TRUE(ports.level(2, 0));
    EXPECT_EQ(read(2, Ports::kInput) & 0x01, 0x01);
}

TEST_F(PortsTest, FunctionSelectRoutesAModuleOutputToThePin) {
    ports.attachModuleOutput(2, 4);
    write(2, Ports::kDirection, 0x10);
    // The module's level is kept while the pin is not routed to it, so the later select write
    // shows it at once.
    ports.setModuleOutput(2, 4, true, 10);
    EXPECT_FALSE(ports.level(2, 4));  // function select 0 clear: the output bit drives it
    write(2, Ports::kSelect0, 0x10);
    EXPECT_TRUE(ports.level(2, 4));
    ports.setModuleOutput(2, 4, false, 20);
    EXPECT_FALSE(ports.level(2, 4));
}

TEST_F(PortsTest, ResetKeepsTheOutsideDriveAndFindsNoEdge) {
    ports.drive(4, 4, Drive::High, 10);
    // The reset clears the flag set at cycle 10. The pin stays high across it, and that standing
    // level must not count as a new rising edge.
    ports.reset();
    EXPECT_TRUE(ports.level(4, 4));
    EXPECT_EQ(read(4, Ports::kInterruptFlag), 0x00);
}

TEST_F(PortsTest, AccessesOutsideItsModelAreGuestErrors) {
    expectRefused(
        ports, chip::kPorts.base, faults,
        {
            {guestWrite(0x40004C02, 16, 0), "the ports P1 output register is 8-bit"},
            {guestWrite(0x40004C00, 8, 0), "the ports P1 input register is read-only"},
            {guestRead(0x40004C08, 8), "no ports register at this address"},  // drive strength
            {guestRead(0x40004C0E, 8), "no ports register at this address"},  // vector
            {guestRead(0x40004C7C, 8), "no ports register at this address"},  // port 7 flags
            {guestRead(0x40004C80, 8), "no ports register at this address"},  // port 9
        });
}

TEST_F(PortsTest, PortsAndPinsTheDeviceLacksAreRefusedByName) {
    struct Case {
        unsigned port, pin;
        const char* message;
    };
    const Case cases[] = {
        {0, 4, "no port 0: the ports are 1 to 8"},
        {9, 0, "no port 9: the ports are 1 to 8"},
        {4, 8, "no pin 8 on port 4: the pins are 0 to 7"},
        {1, 31, "no pin 31 on port 1: the pins are 0 to 7"},
        {1, 32, "no pin 32 on port 1: the pins are 0 to 7"},
    };
    const auto refuses = [](const char* message, auto call) {
        try {
            call();
        } catch (const BoardError& error) {
            EXPECT_STREQ(error.what(), message);
            return;
        }
        ADD_FAILURE() << "accepted, expected: " << message;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        refuses(c.message, [&] { ports.drive(c.port, c.pin, Drive::High, 10); });
        refuses(c.message, [&] { ports.level(c.port, c.pin); });
        refuses(c.message, [&] { ports.isOutput(c.port, c.pin); });
        refuses(c.message, [&] { ports.selected(c.port, c.pin); });
        refuses(c.message, [&] { ports.attachModuleOutput(c.port, c.pin); });
        refuses(c.message, [&] { ports.setModuleOutput(c.port, c.pin, true, 10); });
    }
    refuses("no port 0: the ports are 1 to 8", [&] { ports.flags(0); });
    refuses("no port 9: the ports are 1 to 8", [&] { Ports::offsetOf(9, Ports::kInput); });
    EXPECT_TRUE(faults.errors.empty()) << "a caller's mistake, not the program's";
}

}  // namespace
}  // namespace board::testing
