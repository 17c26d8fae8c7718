// What the memory access port reaches: the target's memory, one access at a time. The debug port
// knows nothing else of the target; whoever serves the port implements this.
#pragma once

#include <cstdint>

namespace jtag {

// The width of one access, in bytes.
enum class AccessSize : std::uint8_t { Byte = 1, Halfword = 2, Word = 4 };

enum class MemoryStatus : std::uint8_t {
    Ok,
    Fault,  // nothing at the address, or it refuses the access: the probe sees a sticky error
    Busy,   // not now: the probe sees WAIT, and the same access is asked again on its next scan
};

class MemoryPort {
  public:
    virtual ~MemoryPort() = default;

    // Reads `size` bytes at `address` (aligned to `size`) into the low bits of `value`, zero
    // extended, as one indivisible access. Called from the thread that serves the probe, while
    // the target keeps running; the implementation must not stop it.
    virtual MemoryStatus read(std::uint32_t address, AccessSize size, std::uint32_t& value) = 0;

    // Writes the low `size` bytes of `value` at `address` (aligned to `size`) as one indivisible
    // access, under the same terms as read().
    virtual MemoryStatus write(std::uint32_t address, AccessSize size, std::uint32_t value) = 0;
};

}  // namespace jtag
