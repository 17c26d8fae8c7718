// The digital I/O ports 1 to 8: input, output, direction, pull-resistor enable, function select 0,
// and for ports 1 to 6 the interrupt edge select, enable and flag registers.
//
// A pin's level: as an output (direction 1) the output bit, or the module's signal when function
// select 0 routes the pin to a modelled module output (an unmodelled module function drives 0);
// as an input the level driven from outside (Board stimulus), else the pull resistor's level
// (pull-up when its output bit is 1) if enabled, else 0 (a floating pin reads 0 on the board).
// Modelled: any change of a pin's level is an edge, whatever its cause (outside drive, pull
// resistor, direction, output bit); an edge of the selected polarity (edge select 0 rising,
// 1 falling) sets the pin's interrupt flag whether or not its interrupt is enabled; the port's
// request (one line each for ports 1 to 6, numbered by the wiring) stands while any flag with its
// enable set is set. Software may set or clear flags by writing the flag register. Not modelled:
// drive strength, function select 1, the complement-select and interrupt vector registers (accesses
// stop the run), and the flag a device may set when the edge select changes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/bus/Peripheral.h"

namespace board {

// How the outside world drives an input pin.
enum class Drive : std::uint8_t { Released, Low, High };

class PortListener {
  public:
    // A pin level or a pin's function of the port may have changed.
    virtual void portChanged(unsigned port, Cycles at) = 0;

  protected:
    ~PortListener() = default;
};

class Ports final : public Peripheral {
  public:
    static constexpr unsigned kPortCount = 8;
    static constexpr unsigned kPinsPerPort = 8;
    static constexpr unsigned kLastInterruptPort = 6;
    // Register map: ports come in pairs of 0x20 bytes, the odd port at even addresses and the
    // even port at the odd address after it. Offsets within a pair, all 8-bit:
    static constexpr std::uint32_t kPairStride = 0x20;
    static constexpr std::uint32_t kInput = 0x00;
    static constexpr std::uint32_t kOutput = 0x02;
    static constexpr std::uint32_t kDirection = 0x04;
    static constexpr std::uint32_t kPullEnable = 0x06;
    static constexpr std::uint32_t kSelect0 = 0x0A;
    static constexpr std::uint32_t kEdgeSelect = 0x18;
    static constexpr std::uint32_t kInterruptEnable = 0x1A;
    static constexpr std::uint32_t kInterruptFlag = 0x1C;

    // Port n's request goes to IRQ firstIrq + n - 1.
    Ports(FaultSink& faults, IrqSink& irqs, unsigned firstIrq);

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    // Offset of a port's register from the ports' base (for tests and tools).
    static std::uint32_t offsetOf(unsigned port, std::uint32_t reg);
    // Every call that takes a port or a pin from outside refuses one the device does not have
    // with a BoardError: ports are 1 to kPortCount, pins 0 to kPinsPerPort - 1.
    // Inline, since every drive and level query checks; the refusal is out of line.
    static void checkPort(unsigned port) {
        if (port == 0 || port > kPortCount) refusePort(port);
    }
    static void checkPin(unsigned port, unsigned pin) {
        checkPort(port);
        if (pin >= kPinsPerPort) refusePin(port, pin);
    }

    // The outside world drives an input pin (or releases it).
    void drive(unsigned port, unsigned pin, Drive drive, Cycles at);
    // A module output that can be routed to this pin with function select 0.
    void attachModuleOutput(unsigned port, unsigned pin);
    void setModuleOutput(unsigned port, unsigned pin, bool level, Cycles at);
    void addListener(PortListener& listener) { listeners_.push_back(&listener); }
    void removeListener(PortListener& listener) { std::erase(listeners_, &listener); }

    bool level(unsigned port, unsigned pin) const;
    bool isOutput(unsigned port, unsigned pin) const;
    // Function select 0 set for the pin.
    bool selected(unsigned port, unsigned pin) const;
    std::uint8_t flags(unsigned port) const { return portAt(port).flag; }

  private:
    struct Port {
        std::uint8_t output = 0, direction = 0, pull = 0, select0 = 0;
        std::uint8_t edgeSelect = 0, enable = 0, flag = 0;
        std::uint8_t drivenMask = 0, drivenLevel = 0;  // from outside
        std::uint8_t moduleMask = 0, moduleLevel = 0;  // routed module outputs
        std::uint8_t level = 0;                        // resolved pin levels
    };
    struct Decoded {
        unsigned port = 0;  // 0: no port register at this offset
        std::uint32_t reg = 0;
    };
    [[noreturn]] static void refusePort(unsigned port);
    [[noreturn]] static void refusePin(unsigned port, unsigned pin);
    static Decoded decode(std::uint32_t offset);
    static bool hasInterrupts(unsigned port) { return port <= kLastInterruptPort; }
    Port& portAt(unsigned port) {
        checkPort(port);
        return ports_[port - 1];
    }
    const Port& portAt(unsigned port) const {
        checkPort(port);
        return ports_[port - 1];
    }
    std::uint8_t* storage(Port& port, std::uint32_t reg);
    // Recomputes the pin levels, turns changes into flags, updates the request.
    void update(unsigned port, Cycles at);
    void updateRequest(unsigned port);

    IrqSink& irqs_;
    unsigned firstIrq_;
    std::array<Port, kPortCount> ports_{};
    std::vector<PortListener*> listeners_;
};

}  // namespace board
