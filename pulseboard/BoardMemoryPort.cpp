#include "pulseboard/BoardMemoryPort.h"

#include <array>
#include <optional>

namespace pulseboard {

using jtag::AccessSize;
using jtag::MemoryStatus;

namespace {
constexpr std::uint32_t kDhcsr = board::DebugControl::kOrigin + board::DebugControl::kDhcsr;
constexpr std::uint32_t kFirstFunction = board::Dwt::kBase + board::Dwt::kComp0 + 8;

// The registers whose sticky bits a read through the debug port clears, as on the device: DHCSR
// (S_RESET_ST, S_RETIRE_ST) and the DWT comparators' FUNCTION (MATCHED). The board's own reads
// for debuggers leave them.
std::optional<std::uint32_t> stickyRead(board::Board& board, std::uint32_t address) {
    if (address == kDhcsr) return board.debugControl().takeStatus();
    for (unsigned index = 0; index < board::Dwt::kComparators; ++index) {
        if (address == kFirstFunction + index * board::Dwt::kComparatorStride) {
            return board.dwt().takeFunction(index);
        }
    }
    return std::nullopt;
}
}  // namespace

MemoryStatus BoardMemoryPort::read(std::uint32_t address, AccessSize size, std::uint32_t& value) {
    return gate_.asDebugger([&] {
        if (size == AccessSize::Word) {
            if (const std::optional<std::uint32_t> sticky = stickyRead(board_, address)) {
                value = *sticky;
                return MemoryStatus::Ok;
            }
        }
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
            board_.writeMemory(address, std::span<const std::uint8_t>(
                                            bytes.data(), static_cast<std::size_t>(size)));
            return MemoryStatus::Ok;
        } catch (const board::BoardError&) {
            return MemoryStatus::Fault;
        }
    });
}

}  // namespace pulseboard
