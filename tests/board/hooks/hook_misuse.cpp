// Each case registers a hook whose member has the wrong type; the build must refuse it for that
// reason (see tests/board/CMakeLists.txt).
#include <cstdint>

#include "board/engine/Emulator.h"

namespace {

struct Listener {
    void onCode64(std::uint64_t) {}  // the engine's type, not the hook's
    bool onCodeReturningBool(std::uint32_t) { return true; }
    void onInvalidInstructionVoid() {}  // must say whether to go on
    bool onInvalidMemoryByValue(board::MemoryEvent) { return false; }
    void onAccessWithPc(const board::MemoryEvent&, std::uint32_t) {}
};

[[maybe_unused]] void registerWrongly(board::Emulator& emulator, Listener& listener) {
#if defined(CODE_HOOK_WITH_64_BIT_ADDRESS)
    emulator.hookCode<&Listener::onCode64>(listener);
#elif defined(CODE_HOOK_RETURNING_A_VALUE)
    emulator.hookCode<&Listener::onCodeReturningBool>(listener);
#elif defined(INVALID_INSTRUCTION_HOOK_WITHOUT_ANSWER)
    emulator.hookInvalidInstruction<&Listener::onInvalidInstructionVoid>(listener);
#elif defined(INVALID_MEMORY_HOOK_TAKING_A_COPY)
    emulator.hookInvalidMemory<&Listener::onInvalidMemoryByValue>(listener);
#elif defined(ACCESS_HOOK_WITH_AN_EXTRA_ARGUMENT)
    emulator.hookAccess<&Listener::onAccessWithPc>(board::AccessHook::Write, listener, 0, 3);
#endif
}

}  // namespace
