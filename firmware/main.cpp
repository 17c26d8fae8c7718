// pulsetach application: the set-up from reset to the idle loop, and the three interrupt handlers
// that count pulses, turn every 2 ms window into a rate, record the rates and drive the PWM output.
//
// After set-up the handlers do all the work. They share one priority, so none preempts another and
// each runs to completion; the host reads and writes the variables below over the debug link at any
// time, which is why they are all volatile.
#include <stdint.h>

#include "cpu.hpp"
#include "registers.hpp"

// ---------------------------------------------------------------------------------------------
// Host variables. The host finds them by name in the symbol table, so they are extern "C". Each
// sits in a section of its own, which the linker script places in a fixed order: the
// zero-initialised ones from the start of RAM (i, l, o, y, t), then the ones with an initial value
// (z, x).
static_assert(sizeof(unsigned long) == 4 && sizeof(unsigned int) == 4 && sizeof(float) == 4,
              "the host reads these variables as 32-bit items");

constexpr unsigned int recordCapacity = 6000;  // i[0] is never written; samples go to 1..5999
constexpr unsigned int firstSampleIndex = 1;
constexpr unsigned int lastRecordIndex = recordCapacity - 1;

extern "C" {
// Rising edges on the pulse input since the last period step.
[[gnu::section(".data.host.x")]] volatile unsigned long x = 0;
// Rate computed by the latest period step.
[[gnu::section(".bss.host.y")]] volatile float y;
// PWM compare value, written by the host only; its low 16 bits reach the timer every period.
[[gnu::section(".data.host.z")]] volatile unsigned long z = 0;
// Record flag: 1 while a record runs, anything else means idle.
[[gnu::section(".bss.host.t")]] volatile unsigned char t;
// Fill level of the running record: index of the last sample stored; 0 when idle.
[[gnu::section(".bss.host.o")]] volatile unsigned int o;
// Record buffer.
[[gnu::section(".bss.host.i")]] volatile float i[recordCapacity];
// Set to 0 at start-up; nothing else uses it.
[[gnu::section(".bss.host.l")]] volatile unsigned int l;
}

// ---------------------------------------------------------------------------------------------
// Pins by role.
namespace pins {
constexpr uint8_t recordStart = port::pin4;    // port 1, input with pull-up, low starts a record
constexpr uint8_t runIndicator = port::pin0;   // port 2, driven high while the firmware runs
constexpr uint8_t pwmOutput = port::pin4;      // port 2, timer 0 channel 1 output
constexpr uint8_t timer0Capture = port::pin5;  // port 2, timer 0 channel 2 capture input
constexpr uint8_t pulseInput = port::pin4;     // port 4, counted by port4_ISR_handler
constexpr uint8_t timer2Capture = port::pin6;  // port 5, timer 2 channel 1 capture input
constexpr uint8_t port8Function = port::pin1;  // port 8, first module function, no further use
// port 1, outputs driven low, no further use
constexpr uint8_t port1Unused = reg::bitsOf(port::pin0, port::pin6, port::pin7);
}  // namespace pins

// ---------------------------------------------------------------------------------------------
// Timing and recording constants.
namespace timing {
constexpr uint16_t timer0PeriodTicks = 48000;  // 2 ms at 24 MHz: the measurement window and PWM
constexpr uint16_t timer2PeriodTicks = 24000;  // 1 ms
constexpr uint16_t pwmCompareAtStart = 0;

// Up mode counts 0..N, so a period of P ticks needs P - 1 in channel 0.
constexpr uint16_t upModeLimit(uint16_t periodTicks) {
    return static_cast<uint16_t>(periodTicks - 1);
}
}  // namespace timing

namespace record {
constexpr unsigned char running = 1;
constexpr unsigned char idle = 0;
constexpr unsigned int empty = 0;
}  // namespace record

namespace rate {
// Edges per window -> rate: halve the count, then scale by 1875/128 (edges per minute / 4096 for
// the 2 ms window).
constexpr unsigned countShift = 1;
constexpr float scale = 1875.0f;
constexpr float divisor = 128.0f;
}  // namespace rate

constexpr uint16_t timerUpFromPeripheralClock =
    reg::bitsOf(timer::clockFromPeripheralClock, timer::upMode, timer::clearCounter,
                timer::overflowInterruptEnable);
constexpr uint16_t compareWithInterrupt = reg::bitsOf(timer::compareMode, timer::ccInterruptEnable);
constexpr uint16_t pwmResetSetWithInterrupt =
    reg::bitsOf(timer::compareMode, timer::outputResetSet, timer::ccInterruptEnable);
constexpr uint16_t captureRisingOnInputA =
    reg::bitsOf(timer::captureRisingEdge, timer::captureInputA, timer::captureSynchronised,
                timer::captureMode, timer::ccInterruptEnable);

// IRQ numbers of the three interrupts the image serves.
constexpr unsigned irqTimer0Compare0 = 8;
constexpr unsigned irqTimer2Compare0 = 12;
constexpr unsigned irqPort4 = 38;

// ---------------------------------------------------------------------------------------------
// Set-up routines, each called once from main. Kept out of line so that each is one call.

// Processor and peripheral clock from the DCO at a nominal 24 MHz, untrimmed; nothing waits for it.
extern "C" [[gnu::noinline]] void Iniclock() {
    clockSystem::Key::write(clockSystem::unlockKey);
    clockSystem::Control0::write(clockSystem::dcoRangeAndTuningReset);
    clockSystem::Control0::write(clockSystem::dcoRange24MHz);
    clockSystem::Control1::set(
        reg::bitsOf(clockSystem::mainClockFromDco, clockSystem::peripheralClockFromDco));
    clockSystem::Key::write(clockSystem::lock);
}

// Timer 0: 2 ms period (its end enters interrupto), PWM on channel 1, capture on channel 2.
// Timer 2: 1 ms period (its end enters timer2), capture on channel 1.
extern "C" [[gnu::noinline]] void IniTimer() {
    Timer0::Control::set(timerUpFromPeripheralClock);
    Timer0::CcControl<0>::write(compareWithInterrupt);
    Timer0::CcControl<0>::clear(timer::captureOverflow);
    Timer0::CcControl<1>::write(pwmResetSetWithInterrupt);
    Timer0::CcControl<2>::write(captureRisingOnInputA);
    Timer0::CcValue<0>::write(timing::upModeLimit(timing::timer0PeriodTicks));
    Timer0::CcValue<1>::write(timing::pwmCompareAtStart);
    Timer2::CcControl<0>::write(compareWithInterrupt);
    Timer2::Control::set(timerUpFromPeripheralClock);
    Timer2::CcControl<1>::write(captureRisingOnInputA);
    Timer2::CcValue<0>::write(timing::upModeLimit(timing::timer2PeriodTicks));
}

// Pin directions, pull-up, edges, port interrupts and timer functions.
extern "C" [[gnu::noinline]] void Inipins() {
    Port1::Output::clear(pins::port1Unused);
    Port1::Output::set(pins::recordStart);  // with the pull resistor on: pull up
    Port2::Output::write(port::none);
    Port1::Direction::write(port::none);
    Port1::Direction::set(pins::port1Unused);
    Port2::InterruptFlag::write(port::none);
    Port2::Direction::set(pins::pwmOutput);
    Port2::Direction::clear(pins::timer0Capture);
    Port2::EdgeSelect::clear(pins::timer0Capture);
    Port2::InterruptEnable::set(pins::timer0Capture);
    Port4::InterruptFlag::write(port::none);
    Port4::Direction::clear(pins::pulseInput);
    Port4::EdgeSelect::clear(pins::pulseInput);
    Port4::InterruptEnable::set(pins::pulseInput);
    Port1::PullEnable::set(pins::recordStart);
    Port1::InterruptEnable::set(pins::recordStart);
    Port2::FunctionSelect0::set(reg::bitsOf(pins::pwmOutput, pins::timer0Capture));
    Port5::Output::write(port::none);
    Port5::InterruptFlag::write(port::none);
    Port5::Direction::clear(pins::timer2Capture);
    Port5::EdgeSelect::clear(pins::timer2Capture);
    Port5::InterruptEnable::set(pins::timer2Capture);
    Port5::FunctionSelect0::set(pins::timer2Capture);
    Port8::FunctionSelect0::set(pins::port8Function);
}

// ---------------------------------------------------------------------------------------------
int main() {
    // The watchdog first of all: nothing may run before it is held.
    watchdog::Control::write(reg::bitsOf(watchdog::password, watchdog::hold));

    Iniclock();
    IniTimer();
    Inipins();

    Port2::Direction::set(pins::runIndicator);
    Port2::Output::set(pins::runIndicator);

    // t = 1: the first period step after start-up begins a record.
    y = 0.0f;
    o = record::empty;
    l = 0;
    t = record::running;

    // Each interrupt can be taken from the moment its enable is written; PRIMASK is 0 after reset.
    nvic::enable<irqTimer0Compare0>();
    nvic::enable<irqPort4>();
    nvic::enable<irqTimer2Compare0>();

    cpu::_enable_interrupts();

    // No wait-for-interrupt: the core spins at full clock between interrupts.
    cpu::spinForever();
}

// ---------------------------------------------------------------------------------------------
// Interrupt handlers, entered through the vector table only. Plain functions: exception entry and
// return save the caller-saved and floating-point registers.

// One rising edge on the pulse input (port 4 pin 4, IRQ 38).
extern "C" void port4_ISR_handler() {
    x = x + 1;
    Port4::InterruptEnable::set(pins::pulseInput);  // already set; stays set
    // Cleared last, after the count: an edge during the handler is merged into this one, an edge
    // after this line raises the interrupt again.
    Port4::InterruptFlag::clear(pins::pulseInput);
}

// End of a timer 0 period: rate, record, PWM. Reached once per period, by the re-entry of
// interrupto that reads the overflow code.
[[gnu::always_inline]] static inline void periodStep() {
    // Rate, single precision only: unsigned conversion, multiply, divide. The opaque values keep
    // exactly these three instructions (vcvt.f32.u32, vmul.f32, vdiv.f32) rather than a signed
    // conversion and a multiply by 1/128, which give the same number.
    const unsigned long halvedCount = cpu::opaque(x >> rate::countShift);
    y = static_cast<float>(halvedCount) * rate::scale / cpu::opaque(rate::divisor);
    // An edge from here on is latched in the port's flag and counted in the next window.
    x = 0;
    Timer0::CcControl<0>::clear(timer::ccInterruptFlag);  // acknowledges interrupto's request

    // Record decision: the input first; t only when the input is high.
    const bool startHeldLow = (Port1::Input::read() & pins::recordStart) == 0;
    if ((startHeldLow || t == record::running) && o < lastRecordIndex) {
        o = o + 1;
        // The index is read back from o, as the host sees it. The host may write o at any time,
        // also between these lines, so the store stays inside the samples' part of the buffer,
        // 1 to 5999, whatever it reads: i[0] is never written.
        const unsigned int index = o;
        if (index >= firstSampleIndex && index < recordCapacity) {
            i[index] = y;
        }
        t = record::running;
    } else {
        o = record::empty;
        t = record::idle;
    }

    // The low 16 bits of z; takes effect in the next period, and 48000 or more never matches the
    // counter.
    Timer0::CcValue<1>::writeLowBitsOf(z);
}

// Timer 0 capture/compare-0 (IRQ 8). Its request, timer 0's compare-0 flag, is cleared only in the
// period step: every other return leaves it standing, so the handler is entered again at once and
// reads the next code. Channel 1 ranks ahead of the overflow, so in every period the first entry
// takes channel 1 and the re-entry runs the period step.
extern "C" void interrupto() {
    switch (Timer0::InterruptVector::read()) {  // the read clears the source it reports
        case timer::vectorChannel1:
            Timer0::CcControl<1>::clear(timer::ccInterruptFlag);
            break;
        case timer::vectorOverflow:
            periodStep();
            break;
        default:  // nothing pending, or channels 2-6: the code is consumed, nothing to do
            break;
    }
}

// Timer 2 capture/compare-0 (IRQ 12), once a millisecond.
extern "C" void timer2() {
    if ((Timer2::CcControl<1>::read() & timer::ccInterruptFlag) != 0) {
        Timer2::CcControl<1>::clear(timer::ccInterruptFlag);
    }
    // Acknowledge the request that entered this handler, timer 2's compare-0 flag. Unacknowledged,
    // it would stand forever and, at equal priority, always be taken ahead of the pulse input
    // (IRQ 38), so no pulse would ever be counted. It comes last, after the channel-1 flag, like
    // the other handlers' flags: the request drops only once the work is done, and the next
    // compare-0 event is a whole millisecond away, so none is lost by clearing it at the end.
    Timer2::CcControl<0>::clear(timer::ccInterruptFlag);
}
