#include "board/run/StopLatch.h"

#include <utility>

namespace board {

StopLatch::StopLatch(Emulator& emulator, const InstructionContext& context,
                     std::function<Cycles()> now)
    : emulator_(emulator), context_(context), now_(std::move(now)) {}

void StopLatch::reset() {
    error_.reset();
    pendingFault_.reset();
    stop_.reset();
}

void StopLatch::refusedAccess(const Access& access, const std::string& reason,
                              const std::string& registerName) {
    std::string text = reason + ": " + describe(access);
    if (!registerName.empty()) text += " (" + registerName + ")";
    recordError(text + " at PC " + hex(access.pc) + ", cycle " + std::to_string(access.cycle),
                access.pc);
}

void StopLatch::guestError(const std::string& message) {
    recordError(message + " at PC " + hex(context_.pc) + ", cycle " + std::to_string(now_()),
                context_.pc);
}

void StopLatch::recordError(std::string message, std::uint32_t pc) {
    if (!error_) error_ = GuestError{std::move(message), pc, now_()};
    stop(StopReason::Error);
}

void StopLatch::raiseFault(Fault fault) {
    if (!pendingFault_) pendingFault_ = std::move(fault);
    // From a code hook the engine stops before the instruction; from an access or an engine
    // exception, at the faulting one. Either way the handler starts from the fault entry.
    emulator_.stop();
}

std::optional<Fault> StopLatch::takeFault() {
    return std::exchange(pendingFault_, std::nullopt);
}

}  // namespace board
