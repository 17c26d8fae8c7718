#include "board/models/Nvic.h"

#include <bit>

namespace board {
namespace {
constexpr std::uint32_t kBankMask = ~0x7Fu;  // the register bank of an offset
// Bit 2 of the offset selects the half: value 1 written at +4 becomes bit 32, so it concerns
// interrupt 32.
std::uint64_t wordBits(std::uint32_t offset, std::uint32_t value) {
    return static_cast<std::uint64_t>(value) << ((offset & 4u) != 0 ? 32 : 0);
}
std::uint32_t wordOf(std::uint32_t offset, std::uint64_t bits) {
    return static_cast<std::uint32_t>(bits >> ((offset & 4u) != 0 ? 32 : 0));
}
}  // namespace

void Nvic::reset() {
    touch();
    enabled_ = pending_ = active_ = 0;
    // Lines belong to the peripherals, which raise them again after their own reset.
    level_ = 0;
}

std::string Nvic::registerName(std::uint32_t offset) const {
    const std::string index = (offset & 4u) != 0 ? "1" : "0";
    // The mask 0x7B holds the bits below the bank number except bit 2, so only +0 and +4 in a bank
    // have a name.
    if ((offset & 0x7Bu) != 0) return "";
    switch (offset & kBankMask) {
        case kSetEnable:
            return "ISER" + index;
        case kClearEnable:
            return "ICER" + index;
        case kSetPending:
            return "ISPR" + index;
        case kClearPending:
            return "ICPR" + index;
        case kActive:
            return "IABR" + index;
        default:
            return "";
    }
}

// A set register and its clear register share one mask, so reading either gives the same state.
// Null means that no register lies at the offset.
std::uint64_t* Nvic::bank(std::uint32_t offset) {
    if ((offset & 0x7Bu) != 0) return nullptr;  // each bank has two words, at +0 and +4
    switch (offset & kBankMask) {
        case kSetEnable:
        case kClearEnable:
            return &enabled_;
        case kSetPending:
        case kClearPending:
            return &pending_;
        case kActive:
            return &active_;
        default:
            return nullptr;
    }
}

std::uint32_t Nvic::read(std::uint32_t offset, const Access& access) {
    std::uint64_t* bits = bank(offset);
    if (bits == nullptr) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    return wordOf(offset, *bits);
}

void Nvic::write(std::uint32_t offset, const Access& access) {
    // Here the bank only tells whether the register exists; the switch below chooses what happens
    // to the mask.
    if (bank(offset) == nullptr) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 32, offset)) return;
    const std::uint64_t bits = wordBits(offset, access.value);
    touch();
    // Set and clear registers act on the one bits only; zero bits leave the state alone.
    switch (offset & kBankMask) {
        case kSetEnable:
            enabled_ |= bits;
            break;
        case kClearEnable:
            enabled_ &= ~bits;
            break;
        case kSetPending:
            pending_ |= bits;
            break;
        case kClearPending:
            pending_ &= ~bits;
            repend();  // a line that still stands makes its interrupt pending at once
            break;
        default:
            readOnly(access, offset);
            break;
    }
}

void Nvic::setIrqLevel(unsigned irq, bool level) {
    const std::uint64_t bit = std::uint64_t{1} << irq;
    // A line that stays as it is changes nothing: every change of the state repends already
    // (pending holds every standing line whose interrupt is not active). Ports tell their
    // request after every register write and pin edge.
    if (level == ((level_ & bit) != 0)) return;
    touch();
    level_ = level ? (level_ | bit) : (level_ & ~bit);
    if (level) pending_ |= bit;  // a rising edge
    repend();
}

std::optional<unsigned> Nvic::nextPending() const {
    const std::uint64_t ready = pending_ & enabled_;
    // Besides meaning that nothing is ready, zero has to be caught here because countr_zero would
    // return 64, which is no interrupt.
    if (ready == 0) return std::nullopt;
    // The lowest number wins, with no priority involved: pending 0b1100 with enabled 0b1000 gives
    // 3, as interrupt 2 is disabled.
    return static_cast<unsigned>(std::countr_zero(ready));
}

// Works without a line and whether or not the interrupt is enabled; a disabled one stays pending
// until it is enabled or cleared.
void Nvic::pend(unsigned irq) {
    touch();
    pending_ |= std::uint64_t{1} << irq;
}

void Nvic::acknowledge(unsigned irq) {
    const std::uint64_t bit = std::uint64_t{1} << irq;
    // With the pending bit gone, nextPending() does not offer the same request twice.
    pending_ &= ~bit;
    active_ |= bit;
}

// Undoes acknowledge(): the interrupt is pending again whatever its line does now, so the request
// is not lost.
void Nvic::requeue(unsigned irq) {
    const std::uint64_t bit = std::uint64_t{1} << irq;
    active_ &= ~bit;
    pending_ |= bit;
}

void Nvic::complete(unsigned irq) {
    active_ &= ~(std::uint64_t{1} << irq);
    // Runs after the active bit is cleared, so a line that still stands is looked at with its
    // interrupt already finished.
    repend();
}

}  // namespace board
