// The peripheral and component identification registers at the top of every debug component's
// 4 KB block (offsets 0xFD0-0xFFC: PID4-PID7, PID0-PID3, CID0-CID3). Each holds one byte in
// bits 7:0 of a read-only word.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace board {

struct ComponentId {
    static constexpr std::uint32_t kFirst = 0xFD0;  // PID4
    static constexpr std::uint32_t kEnd = 0x1000;
    // In register order: PID4, PID5, PID6, PID7, PID0, PID1, PID2, PID3, CID0, CID1, CID2, CID3.
    std::array<std::uint8_t, 12> bytes;

    // The register's value at `offset` in the component's block, if it is one of them.
    std::optional<std::uint32_t> at(std::uint32_t offset) const {
        if (offset < kFirst || offset >= kEnd || offset % 4 != 0) return std::nullopt;
        return bytes[(offset - kFirst) / 4];
    }
    // "PID4" ... "CID3", empty for any other offset.
    static std::string nameAt(std::uint32_t offset) {
        if (offset < kFirst || offset >= kEnd || offset % 4 != 0) return "";
        const std::uint32_t index = (offset - kFirst) / 4;
        static constexpr std::array<const char*, 12> kNames = {"PID4", "PID5", "PID6", "PID7",
                                                               "PID0", "PID1", "PID2", "PID3",
                                                               "CID0", "CID1", "CID2", "CID3"};
        return kNames[index];
    }
};

// The identification values of a Cortex-M4 r0p1's components. CID1 gives the component class:
// 0x10 a ROM table, 0xE0 a generic debug component.
inline constexpr ComponentId kScsId{
    {0x04, 0, 0, 0, 0x0C, 0xB0, 0x0B, 0x00, 0x0D, 0xE0, 0x05, 0xB1}};
inline constexpr ComponentId kDwtId{
    {0x04, 0, 0, 0, 0x02, 0xB0, 0x3B, 0x00, 0x0D, 0xE0, 0x05, 0xB1}};
inline constexpr ComponentId kFpbId{
    {0x04, 0, 0, 0, 0x03, 0xB0, 0x2B, 0x00, 0x0D, 0xE0, 0x05, 0xB1}};
inline constexpr ComponentId kRomTableId{
    {0x04, 0, 0, 0, 0xC4, 0xB4, 0x0B, 0x00, 0x0D, 0x10, 0x05, 0xB1}};

}  // namespace board
