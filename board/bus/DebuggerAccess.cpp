#include "board/bus/DebuggerAccess.h"

#include <algorithm>

#include "board/bus/Bus.h"

namespace board {
namespace {
constexpr unsigned kWidths[] = {4, 2, 1};  // bytes, widest first
}

std::variant<DebuggerAccess::Slot, DebuggerAccess::Refusal> DebuggerAccess::registerAt(
    std::uint32_t address, Purpose purpose) {
    if (!bus_.covers(address)) return Refusal{address, "nothing is mapped at this address"};
    std::string reason;
    for (const unsigned width : kWidths) {
        const std::uint32_t start = address & ~(width - 1);
        Bus::DebugResult result = bus_.debugRead(start, width);
        switch (result.refused) {
            case Bus::Refused::No:
                return Slot{start, width, result.value};
            case Bus::Refused::Other:  // the register of this width there, refusing the read
                // A register that cannot be read (a write-only one) still takes a write.
                if (purpose == Purpose::Write) return Slot{start, width, 0};
                return Refusal{address, std::move(result.refusal)};
            case Bus::Refused::NoRegister:
                // The narrowest is about this very byte ("no timer 0 register at this address").
                reason = std::move(result.refusal);
                break;
            case Bus::Refused::WrongWidth:  // a register of another width starts there
                break;
        }
    }
    return Refusal{address, std::move(reason)};
}

std::variant<std::vector<DebuggerAccess::Slot>, DebuggerAccess::Refusal>
DebuggerAccess::registersOf(std::uint32_t address, std::size_t size, Purpose purpose) {
    std::vector<Slot> slots;
    const std::uint64_t end = std::uint64_t{address} + size;
    for (std::uint64_t at = address; at < end;) {
        auto found = registerAt(static_cast<std::uint32_t>(at), purpose);
        if (auto* refusal = std::get_if<Refusal>(&found)) return std::move(*refusal);
        const Slot& slot = slots.emplace_back(std::get<Slot>(found));
        at = std::uint64_t{slot.address} + slot.bytes;
    }
    return slots;
}

std::optional<DebuggerAccess::Refusal> DebuggerAccess::read(std::uint32_t address,
                                                            std::span<std::uint8_t> out) {
    auto found = registersOf(address, out.size(), Purpose::Read);
    if (auto* refusal = std::get_if<Refusal>(&found)) return std::move(*refusal);
    const std::uint64_t end = std::uint64_t{address} + out.size();
    for (const Slot& slot : std::get<std::vector<Slot>>(found)) {
        // A register may start before the range or end after it: keep the bytes inside.
        for (unsigned byte = 0; byte < slot.bytes; ++byte) {
            const std::uint64_t at = std::uint64_t{slot.address} + byte;
            if (at < address || at >= end) continue;
            out[at - address] = static_cast<std::uint8_t>(slot.value >> (8 * byte));
        }
    }
    return std::nullopt;
}

std::optional<DebuggerAccess::Refusal> DebuggerAccess::write(std::uint32_t address,
                                                             std::span<const std::uint8_t> bytes) {
    auto found = registersOf(address, bytes.size(), Purpose::Write);
    if (auto* refusal = std::get_if<Refusal>(&found)) return std::move(*refusal);
    const auto& slots = std::get<std::vector<Slot>>(found);
    const std::uint64_t end = std::uint64_t{address} + bytes.size();
    for (const Slot& slot : slots) {
        // Writing back the rest of a register as read could clear a flag or restart a timer.
        if (slot.address < address || slot.address + std::uint64_t{slot.bytes} > end) {
            return Refusal{std::max(slot.address, address),
                           "a write must cover all of the " + std::to_string(8 * slot.bytes) +
                               "-bit " + bus_.registerName(slot.address) + " register"};
        }
    }
    for (const Slot& slot : slots) {
        std::uint32_t value = 0;
        for (unsigned byte = 0; byte < slot.bytes; ++byte) {
            value |= std::uint32_t{bytes[slot.address - address + byte]} << (8 * byte);
        }
        Bus::DebugResult result = bus_.debugWrite(slot.address, slot.bytes, value);
        if (result.refused != Bus::Refused::No) {
            return Refusal{slot.address, std::move(result.refusal), &slot != &slots.front()};
        }
    }
    return std::nullopt;
}

}  // namespace board
