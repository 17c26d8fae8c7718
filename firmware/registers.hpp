// Memory-mapped registers of the pulsetach board and the named bits the image uses in them.
//
// A register is a type, Register<width type, address, access>. The width lives in the type:
// write(), set() and clear() take exactly the register's own value type and nothing merely
// convertible to it, so an 8-bit port register cannot be given a 16-bit value (or a bare int) by
// mistake, and every access is a load or store of the register's own width. set() and clear() are
// read-modify-writes that change only the bits they are given. Only writeLowBitsOf() takes a wider
// value, and says at the call that its upper bits are dropped. Read-only registers have no write at
// all.
//
// This is the only file that turns an address into a pointer.
#pragma once

#include <stdint.h>

namespace reg {

enum class Access { readWrite, readOnly };

template <typename T, uintptr_t Address, Access A = Access::readWrite>
struct Register {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4,
                  "registers are 8, 16 or 32 bits wide");
    static_assert(Address % sizeof(T) == 0, "a register is aligned to its own width");

    using Value = T;
    static constexpr uintptr_t address = Address;
    static constexpr unsigned widthBits = 8 * sizeof(T);

    static T read() {
        const uint32_t value = load();
        // The load zero-extends: telling the compiler so spares a second extension of its own.
        if (value > maxValue) __builtin_unreachable();
        return static_cast<T>(value);
    }

    static void write(T value) requires(A == Access::readWrite) { store(value); }
    // Any other type, even one that converts, would hide a width mistake: refuse it.
    template <typename Other>
    static void write(Other) = delete;

    // Stores the low bits of a 32-bit value, dropping the rest as the narrow store does: for a
    // value whose upper bits are meant to be cut off, said so by the name at the call.
    static void writeLowBitsOf(uint32_t wide) requires(A == Access::readWrite) {
        static_assert(sizeof(T) < 4, "a 32-bit register takes the whole value: use write()");
        store(wide);
    }
    template <typename Other>
    static void writeLowBitsOf(Other) = delete;

    static void set(T bits) requires(A == Access::readWrite) { store(load() | bits); }
    template <typename Other>
    static void set(Other) = delete;

    static void clear(T bits) requires(A == Access::readWrite) { store(load() & ~uint32_t{bits}); }
    template <typename Other>
    static void clear(Other) = delete;

  private:
    static constexpr uint32_t maxValue = static_cast<T>(~T{0});

    static volatile T* pointer() { return reinterpret_cast<volatile T*>(Address); }

    // The loads and stores are written out as instructions of the register's width. Through a
    // volatile pointer the compiler keeps the access too, but it then re-extends every 8- and
    // 16-bit value in the core register before a compare or a store that ignores the upper bits
    // anyway: an instruction more in every read-modify-write of a timer register. "volatile" and
    // the memory clobber keep each access where the code puts it, in order with every other
    // memory access.
    static uint32_t load() {
        uint32_t value;
        if constexpr (sizeof(T) == 1) {
            asm volatile("ldrb %0, %1" : "=r"(value) : "m"(*pointer()) : "memory");
        } else if constexpr (sizeof(T) == 2) {
            asm volatile("ldrh %0, %1" : "=r"(value) : "m"(*pointer()) : "memory");
        } else {
            asm volatile("ldr %0, %1" : "=r"(value) : "m"(*pointer()) : "memory");
        }
        return value;
    }
    // Stores the low 8, 16 or 32 bits of `value`.
    static void store(uint32_t value) {
        if constexpr (sizeof(T) == 1) {
            asm volatile("strb %1, %0" : "=m"(*pointer()) : "r"(value) : "memory");
        } else if constexpr (sizeof(T) == 2) {
            asm volatile("strh %1, %0" : "=m"(*pointer()) : "r"(value) : "memory");
        } else {
            asm volatile("str %1, %0" : "=m"(*pointer()) : "r"(value) : "memory");
        }
    }
};

template <typename A, typename B>
constexpr bool sameType = false;
template <typename A>
constexpr bool sameType<A, A> = true;

// The union of named bits, kept at their own width (a plain | would widen them to int).
template <typename T, typename... More>
constexpr T bitsOf(T first, More... more) {
    static_assert((sameType<T, More> && ...), "bits of one register share its width");
    return static_cast<T>((first | ... | more));
}

// Checks one register against the address and width the device documents for it.
template <typename R>
constexpr bool at(uintptr_t address, unsigned widthBits) {
    return R::address == address && R::widthBits == widthBits;
}

}  // namespace reg

// ---------------------------------------------------------------------------------------------
// Watchdog
namespace watchdog {
// Control register, 0x4000480C, 16-bit, rw. A write without the password in the upper byte resets
// the device.
using Control = reg::Register<uint16_t, 0x4000'480C>;

constexpr uint16_t password = 0x5A00;  // upper byte of every write
constexpr uint16_t hold = 0x0080;      // stops the watchdog counter
}  // namespace watchdog

// ---------------------------------------------------------------------------------------------
// Clock system: all registers 32-bit, rw; control registers ignore writes while locked.
namespace clockSystem {
using Key = reg::Register<uint32_t, 0x4001'0400>;       // unlocks the clock registers
using Control0 = reg::Register<uint32_t, 0x4001'0404>;  // DCO frequency range and tuning
using Control1 = reg::Register<uint32_t, 0x4001'0408>;  // clock source selects and dividers

constexpr uint32_t unlockKey = 0x0000'695A;
constexpr uint32_t lock = 0x0000'0000;  // any value but the key locks again

constexpr uint32_t dcoRangeAndTuningReset = 0x0000'0000;  // range select 0, tuning 0
constexpr unsigned dcoRangeShift = 16;                    // bits 18-16
constexpr uint32_t dcoRange24MHz = uint32_t{4} << dcoRangeShift;

// Source selects, bits 2-0 (main clock) and 6-4 (peripheral clock); 011 selects the DCO. Only the
// ones are set, since the selects are 000 after reset.
constexpr uint32_t mainClockFromDco = 0x0000'0003;
constexpr uint32_t peripheralClockFromDco = 0x0000'0030;
}  // namespace clockSystem

// ---------------------------------------------------------------------------------------------
// 16-bit timers with capture/compare channels 0..6; every register 16-bit.
namespace timer {
template <uintptr_t Base>
struct Timer {
    using Control = reg::Register<uint16_t, Base + 0x00>;  // rw
    // Capture/compare control of channel C, rw.
    template <unsigned C>
    requires(C <= 6) using CcControl = reg::Register<uint16_t, Base + 0x02 + 2 * C>;
    // Capture/compare value of channel C, rw; channel 0's is the up-mode period.
    template <unsigned C>
    requires(C <= 6) using CcValue = reg::Register<uint16_t, Base + 0x12 + 2 * C>;
    // Interrupt vector, r: reports the highest-priority pending source and clears it by the read.
    using InterruptVector = reg::Register<uint16_t, Base + 0x2E, reg::Access::readOnly>;
};

// Control register bits.
constexpr uint16_t clockFromPeripheralClock = 0x0200;  // bits 9-8 = 10
constexpr uint16_t upMode = 0x0010;                    // bits 5-4 = 01: count 0..channel 0's value
constexpr uint16_t clearCounter = 0x0004;              // resets counter and divider; reads back 0
constexpr uint16_t overflowInterruptEnable = 0x0002;

// Capture/compare control bits.
constexpr uint16_t captureRisingEdge = 0x4000;    // bits 15-14 = 01
constexpr uint16_t captureInputA = 0x0000;        // bits 13-12 = 00
constexpr uint16_t captureSynchronised = 0x0800;  // bit 11
constexpr uint16_t captureMode = 0x0100;          // bit 8; 0 is compare mode
constexpr uint16_t outputResetSet = 0x00E0;       // bits 7-5 = 111
constexpr uint16_t ccInterruptEnable = 0x0010;    // bit 4
constexpr uint16_t captureOverflow = 0x0002;      // bit 1
constexpr uint16_t ccInterruptFlag = 0x0001;      // bit 0
constexpr uint16_t compareMode = 0x0000;

// Interrupt vector codes.
constexpr uint16_t vectorChannel1 = 0x0002;
constexpr uint16_t vectorOverflow = 0x000E;
}  // namespace timer

using Timer0 = timer::Timer<0x4000'0000>;
using Timer2 = timer::Timer<0x4000'0800>;

// ---------------------------------------------------------------------------------------------
// Digital I/O ports 1..8, every register 8-bit. Ports come in pairs that share one 16-bit word per
// function (odd port at the even address, even port at the odd one), so a 16-bit access would also
// hit the neighbouring port.
namespace port {
constexpr uintptr_t base = 0x4000'4C00;
constexpr uintptr_t pairStride = 0x20;

template <unsigned N>
requires(N >= 1 && N <= 8) struct Port {
    static constexpr uintptr_t address = base + (N - 1) / 2 * pairStride + (N - 1) % 2;
    using Input = reg::Register<uint8_t, address + 0x00, reg::Access::readOnly>;  // r
    using Output = reg::Register<uint8_t, address + 0x02>;           // rw; pull direction too
    using Direction = reg::Register<uint8_t, address + 0x04>;        // rw; 1 = output
    using PullEnable = reg::Register<uint8_t, address + 0x06>;       // rw
    using FunctionSelect0 = reg::Register<uint8_t, address + 0x0A>;  // rw
    using EdgeSelect = reg::Register<uint8_t, address + 0x18>;       // rw; 0 = rising edge
    using InterruptEnable = reg::Register<uint8_t, address + 0x1A>;  // rw
    using InterruptFlag = reg::Register<uint8_t, address + 0x1C>;    // rw
};

constexpr uint8_t pin0 = 0x01;
constexpr uint8_t pin1 = 0x02;
constexpr uint8_t pin4 = 0x10;
constexpr uint8_t pin5 = 0x20;
constexpr uint8_t pin6 = 0x40;
constexpr uint8_t pin7 = 0x80;
constexpr uint8_t none = 0x00;
}  // namespace port

using Port1 = port::Port<1>;
using Port2 = port::Port<2>;
using Port4 = port::Port<4>;
using Port5 = port::Port<5>;
using Port8 = port::Port<8>;

// ---------------------------------------------------------------------------------------------
// Core: NVIC set-enable registers and the coprocessor access control register, 32-bit, rw.
namespace nvic {
// Set-enable register n covers IRQ 32n..32n+31; writing 1 enables, 0 bits change nothing.
template <unsigned N>
requires(N <= 1) using SetEnable = reg::Register<uint32_t, 0xE000'E100 + 4 * N>;

// One plain 32-bit write of the IRQ's bit into the set-enable register that holds it.
template <unsigned Irq>
inline void enable() {
    SetEnable<Irq / 32>::write(uint32_t{1} << (Irq % 32));
}
}  // namespace nvic

namespace cpacr {
using Register = reg::Register<uint32_t, 0xE000'ED88>;
constexpr uint32_t fpuFullAccess = 0x00F0'0000;  // bits 23-20: coprocessors 10 and 11, full access
}  // namespace cpacr

// ---------------------------------------------------------------------------------------------
// Every register the image uses, against the device's address and width.
static_assert(reg::at<watchdog::Control>(0x4000'480C, 16));
static_assert(reg::at<clockSystem::Key>(0x4001'0400, 32));
static_assert(reg::at<clockSystem::Control0>(0x4001'0404, 32));
static_assert(reg::at<clockSystem::Control1>(0x4001'0408, 32));
static_assert(reg::at<Timer0::Control>(0x4000'0000, 16));
static_assert(reg::at<Timer0::CcControl<0>>(0x4000'0002, 16));
static_assert(reg::at<Timer0::CcControl<1>>(0x4000'0004, 16));
static_assert(reg::at<Timer0::CcControl<2>>(0x4000'0006, 16));
static_assert(reg::at<Timer0::CcValue<0>>(0x4000'0012, 16));
static_assert(reg::at<Timer0::CcValue<1>>(0x4000'0014, 16));
static_assert(reg::at<Timer0::InterruptVector>(0x4000'002E, 16));
static_assert(reg::at<Timer2::Control>(0x4000'0800, 16));
static_assert(reg::at<Timer2::CcControl<0>>(0x4000'0802, 16));
static_assert(reg::at<Timer2::CcControl<1>>(0x4000'0804, 16));
static_assert(reg::at<Timer2::CcValue<0>>(0x4000'0812, 16));
static_assert(reg::at<Port1::Input>(0x4000'4C00, 8));
static_assert(reg::at<Port1::Output>(0x4000'4C02, 8));
static_assert(reg::at<Port2::Output>(0x4000'4C03, 8));
static_assert(reg::at<Port1::Direction>(0x4000'4C04, 8));
static_assert(reg::at<Port2::Direction>(0x4000'4C05, 8));
static_assert(reg::at<Port1::PullEnable>(0x4000'4C06, 8));
static_assert(reg::at<Port2::FunctionSelect0>(0x4000'4C0B, 8));
static_assert(reg::at<Port2::EdgeSelect>(0x4000'4C19, 8));
static_assert(reg::at<Port1::InterruptEnable>(0x4000'4C1A, 8));
static_assert(reg::at<Port2::InterruptEnable>(0x4000'4C1B, 8));
static_assert(reg::at<Port2::InterruptFlag>(0x4000'4C1D, 8));
static_assert(reg::at<Port4::Direction>(0x4000'4C25, 8));
static_assert(reg::at<Port4::EdgeSelect>(0x4000'4C39, 8));
static_assert(reg::at<Port4::InterruptEnable>(0x4000'4C3B, 8));
static_assert(reg::at<Port4::InterruptFlag>(0x4000'4C3D, 8));
static_assert(reg::at<Port5::Output>(0x4000'4C42, 8));
static_assert(reg::at<Port5::Direction>(0x4000'4C44, 8));
static_assert(reg::at<Port5::FunctionSelect0>(0x4000'4C4A, 8));
static_assert(reg::at<Port5::EdgeSelect>(0x4000'4C58, 8));
static_assert(reg::at<Port5::InterruptEnable>(0x4000'4C5A, 8));
static_assert(reg::at<Port5::InterruptFlag>(0x4000'4C5C, 8));
static_assert(reg::at<Port8::FunctionSelect0>(0x4000'4C6B, 8));
static_assert(reg::at<nvic::SetEnable<0>>(0xE000'E100, 32));
static_assert(reg::at<nvic::SetEnable<1>>(0xE000'E104, 32));
static_assert(reg::at<cpacr::Register>(0xE000'ED88, 32));
