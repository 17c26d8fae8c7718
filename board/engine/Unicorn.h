// The emulation engine: one Cortex-M4F core in Unicorn, every engine call checked.
#pragma once

#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace board {

// Throws BoardError naming the call and the engine's own error text unless err is UC_ERR_OK.
void ucCheck(uc_err err, const char* what);

// Owns the engine instance. Register ids are Unicorn's UC_ARM_REG_* values.
class Emulator {
  public:
    Emulator();
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    uc_engine* handle() const { return uc_; }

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

    // A hook for [begin, end]; begin > end means every address.
    uc_hook addHook(int type, void* callback, void* context, std::uint64_t begin = 1,
                    std::uint64_t end = 0);
    void removeHook(uc_hook hook);

    // Runs from pc (the Thumb bit is added) until a hook stops it; the engine's own result.
    uc_err start(std::uint32_t pc);

  private:
    uc_engine* uc_ = nullptr;
};

}  // namespace board
