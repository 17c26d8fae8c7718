// The emulation engine: one Cortex-M4F core in Unicorn, every engine call checked, and hooks
// registered with their types.
#pragma once

#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "board/engine/StallGuard.h"

namespace board {

// Throws BoardError naming the call and the engine's own error text unless err is UC_ERR_OK.
void ucCheck(uc_err err, const char* what);

// A data access the engine reports to a memory hook.
struct MemoryEvent {
    uc_mem_type type;
    std::uint32_t address;
    unsigned size;        // bytes
    std::uint32_t value;  // the value written (writes only)
};

// Which accesses a memory hook sees.
enum class AccessHook : int {
    Read = UC_HOOK_MEM_READ,
    Write = UC_HOOK_MEM_WRITE,
    ReadWrite = UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
};

// Owns the engine instance. Register ids are Unicorn's UC_ARM_REG_* values.
class Emulator {
  public:
    // No instruction lies at an odd address.
    static constexpr std::uint32_t kNoEnd = 0xFFFFFFFF;

    Emulator();
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Memory that the board holds itself, so that read() and write() copy without asking the
    // engine, which looks the address up among all its mappings on every call.
    void mapMemory(std::uint32_t address, std::uint32_t size, std::uint32_t permissions);
    void mapMmio(std::uint32_t address, std::uint32_t size, uc_cb_mmio_read_t onRead,
                 uc_cb_mmio_write_t onWrite, void* context);

    std::uint32_t reg(int id) const;
    void setReg(int id, std::uint32_t value);
    // Batch forms: ids and values have the same length.
    void readRegs(std::span<const int> ids, std::span<std::uint32_t> values) const;
    void writeRegs(std::span<const int> ids, std::span<const std::uint32_t> values);

    void read(std::uint32_t address, void* bytes, std::size_t size) const;
    void write(std::uint32_t address, const void* bytes, std::size_t size);
    // Drops the engine's translations of any code in [address, address + size): after a write
    // from outside the program, the engine would otherwise go on running the old instructions.
    void forgetCode(std::uint32_t address, std::size_t size);
    std::uint32_t read32(std::uint32_t address) const;

    // Typed hooks: the engine calls `Member` of `object` with the event's own values, and a
    // member of another signature does not compile. A member that throws does not unwind through
    // the engine: the engine stops, and start() reports what it threw.
    //   hookCode:               void (Object::*)(std::uint32_t pc), before every instruction
    //   hookInterrupt:          void (Object::*)(std::uint32_t number), the engine's interrupts
    //   hookInvalidInstruction: bool (Object::*)(), true to go on (the board never does)
    //   hookInvalidMemory:      bool (Object::*)(const MemoryEvent&), true to go on
    //   hookAccess:             void (Object::*)(const MemoryEvent&), accesses to [begin, last]
    template <auto Member, class Object>
    uc_hook hookCode(Object& object);
    template <auto Member, class Object>
    uc_hook hookInterrupt(Object& object);
    template <auto Member, class Object>
    uc_hook hookInvalidInstruction(Object& object);
    template <auto Member, class Object>
    uc_hook hookInvalidMemory(Object& object);
    template <auto Member, class Object>
    uc_hook hookAccess(AccessHook kind, Object& object, std::uint32_t begin, std::uint32_t last);
    void removeHook(uc_hook hook);

    // Runs from pc (the Thumb bit is added) until a hook stops it. Nothing when a hook stopped
    // it; otherwise why the engine stopped: what a hook threw, the engine's own error, or that
    // no instruction began for StallGuard::kStallLimit of wall-clock time (the code hooks count
    // the instructions, so a run needs one).
    std::optional<std::string> start(std::uint32_t pc);
    // Stops the running engine after the present instruction, or before it from a code hook.
    void stop();

  private:
    // What a hook's callback receives: the emulator that keeps its failures, and the object.
    struct Binding {
        Emulator* emulator;
        void* object;
    };

    // The engine's C interface takes every callback as an untyped pointer: the one place where
    // the typed trampolines below are cast.
    uc_hook addHook(int type, void* callback, void* object, std::uint64_t begin = 1,
                    std::uint64_t end = 0);
    // Runs a hook's body; what it throws is kept for start() and stops the engine.
    template <class Body>
    static auto guarded(void* user, Body body) noexcept;
    void hookFailed(const char* what) noexcept;
    static MemoryEvent eventOf(uc_mem_type type, std::uint64_t address, int size,
                               std::int64_t value) {
        return {type, static_cast<std::uint32_t>(address), static_cast<unsigned>(size),
                static_cast<std::uint32_t>(value)};
    }

    // Memory mapped with mapMemory: the engine runs on these bytes.
    struct HostMemory {
        std::uint32_t address;
        std::uint32_t size;
        std::unique_ptr<std::uint8_t[]> bytes;
    };
    // The memory that holds all of [address, address + size), if any.
    const HostMemory* hostMemory(std::uint32_t address, std::size_t size) const;
    std::vector<std::unique_ptr<HostMemory>> memory_;
    uc_engine* uc_ = nullptr;
    std::map<uc_hook, std::unique_ptr<Binding>> bindings_;
    bool hookFailed_ = false;
    std::string hookFailure_;  // what the first failed hook threw
    StallGuard stallGuard_{[this] { static_cast<void>(uc_emu_stop(uc_)); }};
};

template <class Body>
auto Emulator::guarded(void* user, Body body) noexcept {
    auto& binding = *static_cast<Binding*>(user);
    using Result = decltype(body(binding.object));
    try {
        return body(binding.object);
    } catch (const std::exception& error) {
        binding.emulator->hookFailed(error.what());
    } catch (...) {
        binding.emulator->hookFailed("a hook threw an exception of unknown type");
    }
    if constexpr (!std::is_void_v<Result>) return Result{};  // false: the engine stops
}

template <auto Member, class Object>
uc_hook Emulator::hookCode(Object& object) {
    static_assert(std::is_same_v<decltype(Member), void (Object::*)(std::uint32_t)>,
                  "a code hook is void (Object::*)(std::uint32_t pc)");
    uc_cb_hookcode_t callback = [](uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
        static_cast<Binding*>(user)->emulator->stallGuard_.progressed();
        guarded(user, [&](void* self) {
            (static_cast<Object*>(self)->*Member)(static_cast<std::uint32_t>(address));
        });
    };
    return addHook(UC_HOOK_CODE, reinterpret_cast<void*>(callback), &object);
}

template <auto Member, class Object>
uc_hook Emulator::hookInterrupt(Object& object) {
    static_assert(std::is_same_v<decltype(Member), void (Object::*)(std::uint32_t)>,
                  "an interrupt hook is void (Object::*)(std::uint32_t number)");
    uc_cb_hookintr_t callback = [](uc_engine*, std::uint32_t number, void* user) {
        guarded(user, [&](void* self) { (static_cast<Object*>(self)->*Member)(number); });
    };
    return addHook(UC_HOOK_INTR, reinterpret_cast<void*>(callback), &object);
}

template <auto Member, class Object>
uc_hook Emulator::hookInvalidInstruction(Object& object) {
    static_assert(std::is_same_v<decltype(Member), bool (Object::*)()>,
                  "an invalid-instruction hook is bool (Object::*)()");
    uc_cb_hookinsn_invalid_t callback = [](uc_engine*, void* user) {
        return guarded(user, [](void* self) { return (static_cast<Object*>(self)->*Member)(); });
    };
    return addHook(UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(callback), &object);
}

template <auto Member, class Object>
uc_hook Emulator::hookInvalidMemory(Object& object) {
    static_assert(std::is_same_v<decltype(Member), bool (Object::*)(const MemoryEvent&)>,
                  "an invalid-memory hook is bool (Object::*)(const MemoryEvent&)");
    uc_cb_eventmem_t callback = [](uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                                   std::int64_t value, void* user) {
        return guarded(user, [&](void* self) {
            return (static_cast<Object*>(self)->*Member)(eventOf(type, address, size, value));
        });
    };
    return addHook(UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(callback), &object);
}

template <auto Member, class Object>
uc_hook Emulator::hookAccess(AccessHook kind, Object& object, std::uint32_t begin,
                             std::uint32_t last) {
    static_assert(std::is_same_v<decltype(Member), void (Object::*)(const MemoryEvent&)>,
                  "an access hook is void (Object::*)(const MemoryEvent&)");
    uc_cb_hookmem_t callback = [](uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                                  std::int64_t value, void* user) {
        guarded(user, [&](void* self) {
            (static_cast<Object*>(self)->*Member)(eventOf(type, address, size, value));
        });
    };
    return addHook(static_cast<int>(kind), reinterpret_cast<void*>(callback), &object, begin, last);
}

}  // namespace board
