/*
 * Keeps the priority bytes in two arrays and serves wider accesses by splitting them into single
 * bytes. Reads and writes first pass sizedAndAligned, then byteAt finds the storage for each byte,
 * or none where the exception has no priority field.
 */
#include "board/models/Priorities.h"

namespace board {
namespace {
// Exceptions 4-15 with a priority field: MemManage, BusFault, UsageFault, SVCall, DebugMonitor,
// PendSV, SysTick.
bool hasPriorityField(unsigned exception) {
    return (exception >= 4 && exception <= 6) || exception == 11 || exception == 12 ||
           exception >= 14;
}
}  // namespace

void Priorities::reset() {
    irq_.fill(0);
    system_.fill(0);
}

bool Priorities::covers(std::uint32_t offset) const {
    return (offset >= kIrqPriority && offset < kIrqPriority + Nvic::kIrqCount) ||
           (offset >= kSystemPriority + kFirstSystem && offset <= kSystemPriority + kLastSystem);
}

std::string Priorities::registerName(std::uint32_t offset) const {
    if (offset >= kIrqPriority && offset < kIrqPriority + Nvic::kIrqCount) return "IPR";
    // Offset 0xD18 holds exception 4, and 4 / 4 gives SHPR1; exceptions 12 to 15 give SHPR3.
    if (covers(offset)) return "SHPR" + std::to_string((offset - kSystemPriority) / 4);
    return "";
}

std::uint8_t Priorities::systemPriority(unsigned exception) const {
    return exception < system_.size() ? system_[exception] : 0;
}

std::uint8_t* Priorities::byteAt(std::uint32_t offset) {
    if (offset >= kIrqPriority && offset < kIrqPriority + Nvic::kIrqCount) {
        return &irq_[offset - kIrqPriority];
    }
    // Relies on the caller's covers check: hasPriorityField accepts any number from 14 up, so an
    // offset past the window would index beyond system_.
    const unsigned exception = offset - kSystemPriority;
    return hasPriorityField(exception) ? &system_[exception] : nullptr;
}

bool Priorities::sizedAndAligned(const Access& access, std::uint32_t offset) {
    const unsigned bytes = access.width / 8;
    if (!covers(offset)) {
        noRegister(access);
        return false;
    }
    if (offset % bytes != 0 || !covers(offset + bytes - 1)) {
        faults().guestError(access, "a priority access must be aligned to its width");
        return false;
    }
    return true;
}

std::uint32_t Priorities::read(std::uint32_t offset, const Access& access) {
    if (!sizedAndAligned(access, offset)) return 0;
    std::uint32_t value = 0;
    for (unsigned byte = 0; byte < access.width / 8; ++byte) {
        const std::uint8_t* field = byteAt(offset + byte);
        // The lowest offset lands in the lowest bits. A word at 0xD20 with exception 12 at 0x20,
        // 14 at 0xC0 and 15 at 0xE0 reads 0xE0C00020, the byte of exception 13 staying 0.
        if (field != nullptr) value |= std::uint32_t{*field} << (8 * byte);
    }
    return value;
}

void Priorities::write(std::uint32_t offset, const Access& access) {
    if (!sizedAndAligned(access, offset)) return;
    for (unsigned byte = 0; byte < access.width / 8; ++byte) {
        if (std::uint8_t* field = byteAt(offset + byte)) {
            *field = static_cast<std::uint8_t>((access.value >> (8 * byte)) & kImplemented);
        }
    }
}

}  // namespace board
