#include "board/run/SemihostingTrap.h"

#include "board/engine/Emulator.h"
#include "board/time/Timebase.h"

namespace board {
namespace {
constexpr std::uint32_t kBkptSize = 2;  // a Thumb BKPT is one halfword
}  // namespace

SemihostingTrap::SemihostingTrap(Parts parts) : parts_(std::move(parts)) {}

SemihostingTrap::Outcome SemihostingTrap::atBreakpoint(std::uint32_t pc) {
    if (host_ == nullptr) return Outcome::NotACall;
    std::uint16_t instruction = 0;
    parts_.emulator.read(pc, &instruction, sizeof instruction);
    if (instruction != kSemihostingBkpt) return Outcome::NotACall;
    const std::uint32_t operation = parts_.emulator.reg(UC_ARM_REG_R0);
    const std::uint32_t argument = parts_.emulator.reg(UC_ARM_REG_R1);
    const SemihostingReply reply = host_->call(operation, argument, *this);
    parts_.emulator.setReg(UC_ARM_REG_PC, (pc + kBkptSize) | 1u);
    if (reply.exitStatus) {
        exitStatus_ = reply.exitStatus;
        return Outcome::Exited;
    }
    parts_.emulator.setReg(UC_ARM_REG_R0, reply.r0);
    return Outcome::Served;
}

void SemihostingTrap::checkRange(std::uint32_t address, std::uint32_t length, bool writing) const {
    const bool inRam = parts_.ram.contains(address, length);
    if (inRam || (!writing && parts_.flash.contains(address, length))) return;
    throw BoardError("semihosting: the call's " + std::to_string(length) + " bytes at " +
                     hex(address) + " lie outside " + (writing ? "RAM" : "flash and RAM"));
}

std::vector<std::uint8_t> SemihostingTrap::read(std::uint32_t address, std::uint32_t length) {
    checkRange(address, length, false);
    std::vector<std::uint8_t> bytes(length);
    if (length != 0) parts_.emulator.read(address, bytes.data(), length);
    return bytes;
}

void SemihostingTrap::write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    checkRange(address, length, true);
    if (length != 0) parts_.emulator.write(address, bytes.data(), length);
}

double SemihostingTrap::seconds() const {
    return parts_.timebase.secondsAt(parts_.cycles());
}

std::uint32_t SemihostingTrap::cyclesPerSecond() const {
    return parts_.timebase.hz();
}

}  // namespace board
