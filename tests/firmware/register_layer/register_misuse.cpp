// Mistakes the register layer must refuse to compile. The tests compile this file once per case,
// selected by a macro, and expect the compiler's refusal with its reason.
#include "registers.hpp"

void misuse() {
#if defined(EIGHT_BIT_PORT_GIVEN_SIXTEEN_BITS)
    Port1::Output::write(uint16_t{0x10});
#elif defined(SIXTEEN_BIT_FLAG_CLEARED_IN_AN_EIGHT_BIT_PORT)
    Port4::InterruptFlag::clear(timer::ccInterruptFlag);
#elif defined(BARE_NUMBER_WRITTEN)
    Timer0::CcValue<0>::write(47999);
#elif defined(THIRTY_TWO_BITS_SET_IN_A_SIXTEEN_BIT_TIMER)
    Timer0::Control::set(clockSystem::mainClockFromDco);
#elif defined(READ_ONLY_REGISTER_WRITTEN)
    Port1::Input::write(port::pin4);
#elif defined(BITS_OF_TWO_WIDTHS_COMBINED)
    Port2::FunctionSelect0::set(reg::bitsOf(port::pin4, timer::ccInterruptFlag));
#elif defined(LOW_BITS_OF_A_VALUE_NOT_32_BITS_WIDE)
    Timer0::CcValue<1>::writeLowBitsOf(uint16_t{47999});
#elif defined(LOW_BITS_INTO_A_32_BIT_REGISTER)
    nvic::SetEnable<0>::writeLowBitsOf(uint32_t{0x100});
#elif defined(CHANNEL_THE_TIMER_DOES_NOT_HAVE)
    static_cast<void>(Timer0::CcControl<7>::read());
#else
#error "select a case"
#endif
}
