// A debugger's reads and writes of the peripheral bus, split as a probe's memory access port
// splits them: one access per register, at the register's own width. A byte read of a 16-bit
// timer register reads the register and keeps the byte; a 4-byte read over 8-bit port registers
// reads four of them. Reads have no side effects.
//
// The register that holds a byte is found by asking the models, widest first: a model answers a
// debugger's access at exactly its register's width, and refuses every other one without a side
// effect, saying whether no register starts there or one of another width does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace board {

class Bus;

class DebuggerAccess {
  public:
    // Why an access stopped: the first byte that could not be reached, and the reason.
    struct Refusal {
        std::uint32_t address;
        std::string reason;
        bool partlyDone = false;  // a write changed the registers before this one
    };

    explicit DebuggerAccess(Bus& bus) : bus_(bus) {}

    // Fills `out` from `address` on; nothing when every byte was read.
    std::optional<Refusal> read(std::uint32_t address, std::span<std::uint8_t> out);
    // Writes whole registers only, and looks at every register in the range before it writes the
    // first, so a range with a gap or a partial register changes nothing. A register that
    // refuses the write itself (a read-only one) stops it there, the registers before it written.
    std::optional<Refusal> write(std::uint32_t address, std::span<const std::uint8_t> bytes);

  private:
    struct Slot {
        std::uint32_t address;
        unsigned bytes;
        std::uint32_t value;  // as read
    };

    // Finding a register's width reads it; for a write, a register that refuses the read is
    // still there to be written.
    enum class Purpose : std::uint8_t { Read, Write };
    // The registers that hold [address, address + size), each read once, in order; or the first
    // byte that no register holds.
    std::variant<std::vector<Slot>, Refusal> registersOf(std::uint32_t address, std::size_t size,
                                                         Purpose purpose);
    std::variant<Slot, Refusal> registerAt(std::uint32_t address, Purpose purpose);

    Bus& bus_;
};

}  // namespace board
