#include "board/tools/BoardMemoryPort.h"

#include <array>

namespace pulseboard {

using jtag::AccessSize;
using jtag::MemoryStatus;

MemoryStatus BoardMemoryPort::read(std::uint32_t address, AccessSize size, std::uint32_t& value) {
    return gate_.asDebugger([&] {
        try {
            const std::vector<std::uint8_t> bytes =
                board_.readMemory(address, static_cast<std::size_t>(size));
            value = 0;
            for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
                value |= static_cast<std::uint32_t>(bytes[byte]) << (8 * byte);
            }
            return MemoryStatus::Ok;
        } catch (const board::BoardError&) {
            return MemoryStatus::Fault;
        }
    });
}

MemoryStatus BoardMemoryPort::write(std::uint32_t address, AccessSize size, std::uint32_t value) {
    return gate_.asDebugger([&] {
        std::array<std::uint8_t, 4> bytes{};
        for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
            bytes[byte] = static_cast<std::uint8_t>(value >> (8 * byte));
        }
        try {
            // All four bytes were split out, but the span passes on just the low ones that size
            // covers.
            board_.writeMemory(address, std::span<const std::uint8_t>(
                                            bytes.data(), static_cast<std::size_t>(size)));
            return MemoryStatus::Ok;
        } catch (const board::BoardError&) {
            return MemoryStatus::Fault;
        }
    });
}

}  // namespace pulseboard
