#include "board/core/CoreReset.h"

#include <array>
#include <utility>
#include <vector>

#include "board/Types.h"
#include "board/engine/Emulator.h"

namespace board {
namespace {
constexpr std::uint32_t kThumbState = 1u << 24;
constexpr std::uint32_t kResetLr = 0xFFFFFFFF;
constexpr std::uint32_t kStackPointerEntry = 0;  // vector table addresses
constexpr std::uint32_t kResetEntry = 4;
}  // namespace

CoreReset resetCore(Emulator& emulator) {
    const std::uint32_t stack = emulator.read32(kStackPointerEntry);
    const std::uint32_t entry = emulator.read32(kResetEntry);
    std::vector<int> ids;
    std::vector<std::uint32_t> values;
    // Counting through the ids relies on the engine numbering R0 to R12 consecutively; ids[k] must
    // stay paired with values[k].
    for (int reg = UC_ARM_REG_R0; reg <= UC_ARM_REG_R12; ++reg) {
        ids.push_back(reg);
        values.push_back(0);
    }
    for (int reg = UC_ARM_REG_S0; reg <= UC_ARM_REG_S31; ++reg) {
        ids.push_back(reg);
        values.push_back(0);
    }
    // CONTROL 0 selects the main stack, so it is listed ahead of SP, whose value belongs in the
    // main stack pointer.
    const std::array<std::pair<int, std::uint32_t>, 9> special = {{
        {UC_ARM_REG_CONTROL, 0},
        {UC_ARM_REG_PRIMASK, 0},
        {UC_ARM_REG_FAULTMASK, 0},
        {UC_ARM_REG_BASEPRI, 0},
        {UC_ARM_REG_FPSCR, 0},
        {UC_ARM_REG_LR, kResetLr},
        {UC_ARM_REG_SP, stack},
        {UC_ARM_REG_XPSR, kThumbState},
        {UC_ARM_REG_PC, entry | 1u},
    }};
    for (const auto& [reg, value] : special) {
        ids.push_back(reg);
        values.push_back(value);
    }
    emulator.writeRegs(ids, values);
    CoreReset reset{entry, std::nullopt};
    // Tests the raw vector, since PC was given bit 0 regardless: 0x00000200 sets PC from
    // 0x00000201, yet still yields a fault and an entry of 0x00000200.
    if ((entry & 1u) == 0) {
        reset.fault =
            "the reset vector " + hex(entry) + " lacks the Thumb bit: the device would fault";
    }
    return reset;
}

}  // namespace board
