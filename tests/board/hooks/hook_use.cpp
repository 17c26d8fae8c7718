// Hooks of the right types register: compiled only, never run.
#include "board/engine/Emulator.h"

namespace {

// Names a correctly typed member for each kind of hook registration, so that compiling is the
// whole test; the two invalid-event handlers return bool, the others nothing.
struct Listener {
    void onCode(std::uint32_t) {}
    void onInterrupt(std::uint32_t) {}
    bool onInvalidInstruction() { return false; }
    bool onInvalidMemory(const board::MemoryEvent&) { return false; }
    void onAccess(const board::MemoryEvent&) {}
};

// Nothing calls this, so the attribute keeps the compiler from warning about an unused function.
[[maybe_unused]] void registerAll(board::Emulator& emulator, Listener& listener) {
    emulator.hookCode<&Listener::onCode>(listener);
    emulator.hookInterrupt<&Listener::onInterrupt>(listener);
    emulator.hookInvalidInstruction<&Listener::onInvalidInstruction>(listener);
    emulator.hookInvalidMemory<&Listener::onInvalidMemory>(listener);
    emulator.hookAccess<&Listener::onAccess>(board::AccessHook::Write, listener, 0, 3);
}

}  // namespace
