#include "board/engine/Emulator.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "board/Types.h"

namespace board {

void ucCheck(uc_err err, const char* what) {
    if (err != UC_ERR_OK) {
        throw BoardError(std::string("emulator: ") + what + " failed: " + uc_strerror(err));
    }
}

Emulator::Emulator() {
    ucCheck(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_),
            "uc_open (Arm M-class, Thumb)");
    // The model has to be chosen before anything else touches the engine.
    uc_err err =
        uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), static_cast<int>(UC_CPU_ARM_CORTEX_M4));
    if (err != UC_ERR_OK) {
        uc_close(uc_);
        ucCheck(err, "uc_ctl (CPU model Cortex-M4)");
    }
}

Emulator::~Emulator() {
    // Nothing can be reported from a destructor; a failed close only leaks the instance.
    static_cast<void>(uc_close(uc_));
}

void Emulator::mapMemory(std::uint32_t address, std::uint32_t size, std::uint32_t permissions) {
    auto memory = std::make_unique<HostMemory>(
        HostMemory{address, size, std::make_unique<std::uint8_t[]>(size)});
    ucCheck(uc_mem_map_ptr(uc_, address, size, permissions, memory->bytes.get()), "uc_mem_map_ptr");
    memory_.push_back(std::move(memory));
}

void Emulator::mapMmio(std::uint32_t address, std::uint32_t size, uc_cb_mmio_read_t onRead,
                       uc_cb_mmio_write_t onWrite, void* context) {
    ucCheck(uc_mmio_map(uc_, address, size, onRead, context, onWrite, context), "uc_mmio_map");
}

std::uint32_t Emulator::reg(int id) const {
    std::uint32_t value = 0;
    ucCheck(uc_reg_read(uc_, id, &value), "uc_reg_read");
    return value;
}

void Emulator::setReg(int id, std::uint32_t value) {
    ucCheck(uc_reg_write(uc_, id, &value), "uc_reg_write");
}

namespace {
// The engine's batch calls take arrays of ids and of value pointers; the board never passes more
// registers at once than a reset does.
constexpr std::size_t kMaxBatch = 64;
using ValuePointers = std::array<void*, kMaxBatch>;

// Points the batch at the values. Only the first ids.size() pointers are filled: the array is
// left uninitialised beyond them, as exception entry and return make these calls at every
// interrupt.
template <class Value>
int pointAt(std::span<const int> ids, std::span<Value> values, ValuePointers& pointers) {
    if (ids.size() != values.size() || ids.size() > kMaxBatch) {
        throw BoardError("emulator: bad register batch");
    }
    for (std::size_t index = 0; index < ids.size(); ++index) {
        // The engine's batch interface takes non-const pointers but only reads through them
        // when writing registers.
        pointers[index] = const_cast<std::uint32_t*>(&values[index]);
    }
    return static_cast<int>(ids.size());
}
}  // namespace

void Emulator::readRegs(std::span<const int> ids, std::span<std::uint32_t> values) const {
    ValuePointers pointers;
    const int count = pointAt(ids, values, pointers);
    // The engine only reads the ids, whatever its signature says.
    ucCheck(uc_reg_read_batch(uc_, const_cast<int*>(ids.data()), pointers.data(), count),
            "uc_reg_read_batch");
}

void Emulator::writeRegs(std::span<const int> ids, std::span<const std::uint32_t> values) {
    ValuePointers pointers;
    const int count = pointAt(ids, values, pointers);
    ucCheck(uc_reg_write_batch(uc_, const_cast<int*>(ids.data()), pointers.data(), count),
            "uc_reg_write_batch");
}

const Emulator::HostMemory* Emulator::hostMemory(std::uint32_t address, std::size_t size) const {
    for (const auto& memory : memory_) {
        const std::uint32_t offset = address - memory->address;
        if (offset < memory->size && size <= memory->size - offset) return memory.get();
    }
    return nullptr;
}

void Emulator::read(std::uint32_t address, void* bytes, std::size_t size) const {
    if (const HostMemory* memory = hostMemory(address, size)) {
        std::memcpy(bytes, memory->bytes.get() + (address - memory->address), size);
        return;
    }
    ucCheck(uc_mem_read(uc_, address, bytes, size), "uc_mem_read");
}

void Emulator::write(std::uint32_t address, const void* bytes, std::size_t size) {
    if (const HostMemory* memory = hostMemory(address, size)) {
        std::memcpy(memory->bytes.get() + (address - memory->address), bytes, size);
        return;
    }
    ucCheck(uc_mem_write(uc_, address, bytes, size), "uc_mem_write");
}

void Emulator::forgetCode(std::uint32_t address, std::size_t size) {
    if (size == 0) return;
    ucCheck(uc_ctl_remove_cache(uc_, std::uint64_t{address}, std::uint64_t{address} + size),
            "uc_ctl (remove cached translations)");
}

std::uint32_t Emulator::read32(std::uint32_t address) const {
    std::uint32_t value = 0;
    read(address, &value, sizeof value);
    return value;
}

uc_hook Emulator::addHook(int type, void* callback, void* object, std::uint64_t begin,
                          std::uint64_t end) {
    auto binding = std::make_unique<Binding>(Binding{this, object});
    uc_hook hook = 0;
    ucCheck(uc_hook_add(uc_, &hook, type, callback, binding.get(), begin, end), "uc_hook_add");
    bindings_[hook] = std::move(binding);
    return hook;
}

void Emulator::removeHook(uc_hook hook) {
    ucCheck(uc_hook_del(uc_, hook), "uc_hook_del");
    bindings_.erase(hook);
}

void Emulator::hookFailed(const char* what) noexcept {
    if (!hookFailed_) {
        hookFailed_ = true;
        try {
            hookFailure_ = what;
        } catch (...) {
            hookFailure_.clear();  // no memory for the message: start() says less
        }
    }
    // Nothing more can be done if even the stop fails; the failure is kept either way.
    static_cast<void>(uc_emu_stop(uc_));
}

std::optional<std::string> Emulator::start(std::uint32_t pc) {
    hookFailed_ = false;
    stallGuard_.runStarted();
    // An end address the engine compares with the PC of each instruction: an odd one never
    // matches a Thumb instruction, so only a hook ends the run (0, the engine's "no end", is the
    // vector table's address and would end a run there without a word).
    const uc_err err = uc_emu_start(uc_, pc | 1u, kNoEnd, 0, 0);
    const bool stalled = stallGuard_.runEnded();
    if (hookFailed_) {
        return hookFailure_.empty() ? std::string("a hook of the emulator failed")
                                    : std::exchange(hookFailure_, std::string());
    }
    if (err != UC_ERR_OK) return std::string("the emulator stopped: ") + uc_strerror(err);
    if (stalled) {
        return "the core is stuck: no instruction began for " +
               std::to_string(StallGuard::kStallLimit.count()) +
               " ms of wall-clock time (the engine cannot fetch or run the instruction at the PC)";
    }
    return std::nullopt;
}

void Emulator::stop() {
    ucCheck(uc_emu_stop(uc_), "uc_emu_stop");
}

}  // namespace board
