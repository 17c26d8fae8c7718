#include "board/models/Ports.h"

namespace board {
namespace {
// The mask of a pin that checkPin has accepted.
std::uint8_t bit(unsigned pin) {
    return static_cast<std::uint8_t>(1u << pin);
}
}  // namespace

Ports::Ports(FaultSink& faults, IrqSink& irqs, unsigned firstIrq)
    : Peripheral("ports", faults), irqs_(irqs), firstIrq_(firstIrq) {}

void Ports::refusePort(unsigned port) {
    throw BoardError("no port " + std::to_string(port) + ": the ports are 1 to " +
                     std::to_string(kPortCount));
}

void Ports::refusePin(unsigned port, unsigned pin) {
    throw BoardError("no pin " + std::to_string(pin) + " on port " + std::to_string(port) +
                     ": the pins are 0 to " + std::to_string(kPinsPerPort - 1));
}

std::uint32_t Ports::offsetOf(unsigned port, std::uint32_t reg) {
    checkPort(port);
    return ((port - 1) / 2) * kPairStride + reg + ((port - 1) % 2);
}

// The inverse of address: offset 0x25 is pair 1 with 0x05 left over, whose low bit picks the even
// port, so port 4 and register 0x04. Port 0 in the result tells the callers that nothing is there.
Ports::Decoded Ports::decode(std::uint32_t offset) {
    const std::uint32_t pair = offset / kPairStride;
    const std::uint32_t within = offset % kPairStride;
    const unsigned port = pair * 2 + 1 + (within & 1u);
    const std::uint32_t reg = within & ~1u;
    if (port > kPortCount) return {};
    switch (reg) {
        case kInput:
        case kOutput:
        case kDirection:
        case kPullEnable:
        case kSelect0:
            return {port, reg};
        case kEdgeSelect:
        case kInterruptEnable:
        case kInterruptFlag:
            // Ports 7 and 8 have no interrupt registers, so these offsets count as empty for them.
            return hasInterrupts(port) ? Decoded{port, reg} : Decoded{};
        default:
            return {};
    }
}

std::string Ports::registerName(std::uint32_t offset) const {
    const Decoded decoded = decode(offset);
    if (decoded.port == 0) return "";
    // Built with += : GCC 12 warns falsely (-Wrestrict) about "P" + std::to_string at -O3.
    std::string port = "P";
    port += std::to_string(decoded.port);
    switch (decoded.reg) {
        case kInput:
            return port + " input";
        case kOutput:
            return port + " output";
        case kDirection:
            return port + " direction";
        case kPullEnable:
            return port + " pull enable";
        case kSelect0:
            return port + " select 0";
        case kEdgeSelect:
            return port + " edge select";
        case kInterruptEnable:
            return port + " interrupt enable";
        case kInterruptFlag:
            return port + " interrupt flag";
        default:
            return "";
    }
}

// The input register has no byte of its own. Read and write deal with it before they call this and
// dereference the result unchecked, so each other register that decode accepts needs a case here.
std::uint8_t* Ports::storage(Port& port, std::uint32_t reg) {
    switch (reg) {
        case kOutput:
            return &port.output;
        case kDirection:
            return &port.direction;
        case kPullEnable:
            return &port.pull;
        case kSelect0:
            return &port.select0;
        case kEdgeSelect:
            return &port.edgeSelect;
        case kInterruptEnable:
            return &port.enable;
        case kInterruptFlag:
            return &port.flag;
        default:
            return nullptr;
    }
}

void Ports::reset() {
    for (unsigned number = 1; number <= kPortCount; ++number) {
        Port& port = portAt(number);
        const Port outside = port;
        port = Port{};
        // The outside world and the module wiring survive a reset of the device.
        port.drivenMask = outside.drivenMask;
        port.drivenLevel = outside.drivenLevel;
        port.moduleMask = outside.moduleMask;
        port.moduleLevel = outside.moduleLevel;
        port.level = outside.level;
        // All registers are 0 now, so every pin is an input without a pull resistor. A pin that
        // was an output at 0 while driven high from outside rises here, which sets its flag; that
        // is why the flags are cleared after this call and not before.
        update(number, 0);
        port.flag = 0;  // levels found at reset are no edges
        updateRequest(number);
    }
}

std::uint32_t Ports::read(std::uint32_t offset, const Access& access) {
    const Decoded decoded = decode(offset);
    if (decoded.port == 0) return noRegister(access);
    if (!hasWidth(access, 8, offset)) return 0;
    Port& port = portAt(decoded.port);
    if (decoded.reg == kInput) return port.level;
    return *storage(port, decoded.reg);
}

void Ports::write(std::uint32_t offset, const Access& access) {
    const Decoded decoded = decode(offset);
    if (decoded.port == 0) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 8, offset)) return;
    if (decoded.reg == kInput) {
        readOnly(access, offset);
        return;
    }
    Port& port = portAt(decoded.port);
    *storage(port, decoded.reg) = static_cast<std::uint8_t>(access.value);
    // After a write to the flag register no level differs, so the written flags stand and only the
    // request follows them. A write to the output, direction, pull or select register can itself
    // cause an edge.
    update(decoded.port, access.cycle);
}

void Ports::drive(unsigned port, unsigned pin, Drive drive, Cycles at) {
    checkPin(port, pin);
    Port& state = portAt(port);
    const std::uint8_t mask = bit(pin);
    // High on pin 3 sets 0x08 in both bytes, Low sets it in the mask only, and Released clears it
    // in both, which hands the pin back to its pull resistor.
    state.drivenMask =
        drive == Drive::Released ? (state.drivenMask & ~mask) : (state.drivenMask | mask);
    state.drivenLevel =
        drive == Drive::High ? (state.drivenLevel | mask) : (state.drivenLevel & ~mask);
    update(port, at);
}

void Ports::attachModuleOutput(unsigned port, unsigned pin) {
    checkPin(port, pin);
    // The levels are not recomputed here; the new mask bit counts from the port's next update.
    portAt(port).moduleMask |= bit(pin);
}

void Ports::setModuleOutput(unsigned port, unsigned pin, bool level, Cycles at) {
    checkPin(port, pin);
    Port& state = portAt(port);
    const std::uint8_t mask = bit(pin);
    // Kept even while the pin is not selected, so that selecting it later shows the module's
    // present signal at once.
    state.moduleLevel = level ? (state.moduleLevel | mask) : (state.moduleLevel & ~mask);
    update(port, at);
}

bool Ports::level(unsigned port, unsigned pin) const {
    checkPin(port, pin);
    return (portAt(port).level & bit(pin)) != 0;
}
bool Ports::isOutput(unsigned port, unsigned pin) const {
    checkPin(port, pin);
    return (portAt(port).direction & bit(pin)) != 0;
}
bool Ports::selected(unsigned port, unsigned pin) const {
    checkPin(port, pin);
    return (portAt(port).select0 & bit(pin)) != 0;
}

void Ports::update(unsigned number, Cycles at) {
    Port& port = portAt(number);
    const std::uint8_t routed = port.select0 & port.moduleMask;
    // With select0 0x30, moduleMask and moduleLevel 0x10 and output 0x23, pin 4 follows its
    // module, pin 5 is selected without a module and gives 0, and pins 0 and 1 keep their output
    // bits: 0x13.
    const auto outputLevel =
        static_cast<std::uint8_t>((routed & port.moduleLevel) | (~port.select0 & port.output));
    const auto inputLevel = static_cast<std::uint8_t>((port.drivenMask & port.drivenLevel) |
                                                      (~port.drivenMask & port.pull & port.output));
    const auto level =
        static_cast<std::uint8_t>((port.direction & outputLevel) | (~port.direction & inputLevel));
    const auto changed = static_cast<std::uint8_t>(port.level ^ level);
    port.level = level;
    if (hasInterrupts(number)) {
        // If the level goes from 0x01 to 0x02 with edgeSelect 0x01, pin 1 rises and pin 0 falls;
        // both match their selected polarity, so 0x03 is added to the flags. Flags already set
        // stay set.
        const auto rising = static_cast<std::uint8_t>(changed & level);
        const auto falling = static_cast<std::uint8_t>(changed & ~level);
        port.flag |=
            static_cast<std::uint8_t>((rising & ~port.edgeSelect) | (falling & port.edgeSelect));
        updateRequest(number);
    }
    // Called last, so that listeners querying the port see the new level, and called even when no
    // level changed, since a pin's select or direction may have. A listener that drives this same
    // port re-enters update.
    for (PortListener* listener : listeners_) listener->portChanged(number, at);
}

void Ports::updateRequest(unsigned number) {
    if (!hasInterrupts(number)) return;
    const Port& port = portAt(number);
    irqs_.setIrqLevel(firstIrq_ + number - 1, (port.flag & port.enable) != 0);
}

}  // namespace board
