#include "board/bus/RamWrites.h"

namespace board {

RamWrites::RamWrites(Emulator& emulator, const InstructionContext& context, FaultSink& faults,
                     Range ram)
    : emulator_(emulator), context_(context), faults_(faults), ram_(ram) {}

RamWrites::~RamWrites() {
    if (hook_) emulator_.removeHook(*hook_);
}

void RamWrites::setObserver(RamWriteObserver* observer) {
    observer_ = observer;
    if (observer_ && !hook_) {
        hook_ = emulator_.hookAccess<&RamWrites::onWrite>(AccessHook::Write, *this, ram_.begin,
                                                          ram_.end - 1);
    } else if (!observer_ && hook_) {
        emulator_.removeHook(*hook_);
        hook_.reset();
    }
}

void RamWrites::report(const RamWrite& write) {
    if (!observer_) return;
    if (const std::optional<std::string> refusal = observer_->onRamWrite(write)) {
        faults_.guestError(
            Access{write.address, write.size * 8, true, write.value, write.pc, write.cycle},
            *refusal);
    }
}

void RamWrites::onWrite(const MemoryEvent& event) {
    report({event.address, event.size, event.value, context_.pc, context_.cycle});
}

}  // namespace board
