// The register layer's ordinary use, which must compile without a warning: whole-register writes,
// read-modify-writes of named bits and reads, at each width, as the image makes them.
#include "registers.hpp"

void use() {
    watchdog::Control::write(reg::bitsOf(watchdog::password, watchdog::hold));
    clockSystem::Control1::set(clockSystem::mainClockFromDco);
    Timer0::CcControl<1>::clear(timer::ccInterruptFlag);
    Timer0::CcValue<0>::write(uint16_t{47999});
    Timer0::CcValue<1>::writeLowBitsOf(uint32_t{70000});  // the low 16 bits, 4464
    Port1::Output::set(port::pin4);
    Port4::InterruptFlag::clear(port::pin4);
    const uint8_t input = Port1::Input::read();
    const uint16_t code = Timer0::InterruptVector::read();
    static_cast<void>(input);
    static_cast<void>(code);
    nvic::enable<38>();
}
