// What the runner knows of the code in flash, per halfword: where a branch-to-self starts (the
// core spins there until something happens), which instructions an IT block makes conditional,
// where an instruction of the floating-point unit starts, where the program reads CONTROL and
// where it uses the exclusive monitor, where it writes the interrupt masks, and where it waits
// (WFI, WFE) or sends an event (SEV). Learnt from the code's bytes with the decoder, again
// whenever a debugger writes flash.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "board/Types.h"
#include "board/core/InstructionTiming.h"
#include "board/decode/ThumbDecoder.h"

namespace board {

class CodeMap {
  public:
    static constexpr std::uint8_t kIdleLoop = 1;       // a branch-to-self starts here
    static constexpr std::uint8_t kInsideIt = 2;       // a conditional instruction of an IT block
    static constexpr std::uint8_t kFloatingPoint = 4;  // an instruction of the FPU starts here
    static constexpr std::uint8_t kReadsControl = 8;   // MRS Rd, CONTROL starts here
    static constexpr std::uint8_t kExclusive = 16;     // LDREX, STREX or CLREX starts here
    static constexpr std::uint8_t kWritesMasks = 32;   // MSR of PRIMASK, BASEPRI, FAULTMASK; CPS
    static constexpr std::uint8_t kWaits = 64;         // WFI or WFE starts here
    static constexpr std::uint8_t kSendsEvent = 128;   // SEV starts here

    CodeMap(Range flash, const ThumbDecoder& decoder);

    // Forgets what it knew and learns the code in `bytes`, which lie at `address` in flash. Every
    // halfword is looked at, as the core may branch to any of them.
    void learn(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // Learns again only what the bytes in `changed` decide, with `address` and `bytes` what
    // learn() was given: afterwards the map equals a full learn of these bytes. A debugger's
    // write of a few bytes then costs a few decodes, not the whole of the code.
    void relearn(std::uint32_t address, std::span<const std::uint8_t> bytes, Range changed);

    // Flash, where the map knows the code; elsewhere flagsAt() is 0.
    bool covers(std::uint32_t address) const { return flash_.contains(address); }
    std::uint8_t flagsAt(std::uint32_t address) const {
        return flash_.contains(address) ? flags_[(address - flash_.begin) >> 1] : std::uint8_t{0};
    }
    // The timing of the instruction at a flash address (size 0 where none starts).
    const InstructionTiming& timingAt(std::uint32_t address) const {
        return timings_[(address - flash_.begin) >> 1];
    }
    Range flash() const { return flash_; }
    // Every halfword's timing and flags, from the start of flash; they stay in place for the
    // map's life.
    std::span<const InstructionTiming> timings() const { return timings_; }
    std::span<const std::uint8_t> flags() const { return flags_; }

  private:
    // How far an IT block reaches past its IT, in bytes: four instructions of up to four bytes.
    static constexpr std::uint64_t kItReach = 18;

    // Sets the entry of the halfword at `where` (flash) from its decoded instruction, if any,
    // keeping whether an IT block makes it conditional.
    void describe(const std::optional<Instruction>& instruction, std::uint32_t where);
    void markItBlock(std::span<const std::uint8_t> bytes, std::size_t at, unsigned length,
                     std::uint32_t address);

    Range flash_;
    const ThumbDecoder& decoder_;
    std::vector<std::uint8_t> flags_;
    std::vector<InstructionTiming> timings_;
};

}  // namespace board
