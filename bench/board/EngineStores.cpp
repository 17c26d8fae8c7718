// The engine's own cost of a store to RAM, without the board: a loop of four stores run on a
// bare engine instance, against the same loop with four register moves in their place, with
// and without each kind of hook the board adds. It gives the floor the board cannot go below.
#include <unicorn/unicorn.h>

#include <array>
#include <cstdio>
#include <memory>

#include "BenchSupport.h"

namespace boardbench {
namespace {

constexpr std::uint32_t kFlash = 0x00000000, kFlashSize = 0x1000;
constexpr std::uint32_t kRam = 0x20000000, kRamSize = 0x10000;
constexpr std::uint32_t kIterations = 1'000'000;
constexpr unsigned kPerIteration = 4;  // stores (or moves) per pass of the loop

// The loop: four stores of r1 to [r0 + 0..12] (or four `mov r3, r1`), `subs r2, #1`, `bne`;
// then `b .`, where the run ends.
constexpr std::array<std::uint16_t, 7> kStores = {0x6001, 0x6041, 0x6081, 0x60C1,
                                                  0x3A01, 0xD1F9, 0xE7FE};
constexpr std::array<std::uint16_t, 7> kMoves = {0x460B, 0x460B, 0x460B, 0x460B,
                                                 0x3A01, 0xD1F9, 0xE7FE};
constexpr std::uint32_t kEnd = 12;  // the `b .`

enum Hooks : unsigned {
    kNone = 0,
    kCode = 1,           // a code hook on every instruction, as the runner's
    kWriteOnRam = 2,     // a write hook over all of RAM, as the RAM guard's
    kWriteElsewhere = 4  // a write hook over a range the loop never stores to
};

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw board::BoardError(std::string(what) + ": " + uc_strerror(err));
}

void onCode(uc_engine*, std::uint64_t, std::uint32_t, void*) {}
void onWrite(uc_engine*, uc_mem_type, std::uint64_t, int, std::int64_t, void*) {}

double runLoop(const std::array<std::uint16_t, 7>& code, unsigned hooks) {
    uc_engine* uc = nullptr;
    check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc),
          "uc_open");
    const std::unique_ptr<uc_engine, uc_err (*)(uc_engine*)> owner(uc, uc_close);
    check(uc_ctl(uc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), static_cast<int>(UC_CPU_ARM_CORTEX_M4)),
          "uc_ctl (CPU model)");
    // Host memory mapped into the engine, as the board maps flash and RAM.
    const auto flash = std::make_unique<std::uint8_t[]>(kFlashSize);
    const auto ram = std::make_unique<std::uint8_t[]>(kRamSize);
    check(uc_mem_map_ptr(uc, kFlash, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash.get()),
          "uc_mem_map_ptr (flash)");
    check(uc_mem_map_ptr(uc, kRam, kRamSize, UC_PROT_ALL, ram.get()), "uc_mem_map_ptr (RAM)");
    for (std::size_t at = 0; at < code.size(); ++at) {
        flash[2 * at] = static_cast<std::uint8_t>(code[at]);
        flash[2 * at + 1] = static_cast<std::uint8_t>(code[at] >> 8);
    }
    uc_hook hook = 0;
    if ((hooks & kCode) != 0) {
        check(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onCode), nullptr, 1, 0),
              "uc_hook_add (code)");
    }
    if ((hooks & kWriteOnRam) != 0) {
        check(uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onWrite), nullptr,
                          kRam, kRam + kRamSize - 1),
              "uc_hook_add (write, RAM)");
    }
    if ((hooks & kWriteElsewhere) != 0) {
        check(uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onWrite), nullptr,
                          kRam + 0xFE00, kRam + kRamSize - 1),
              "uc_hook_add (write, elsewhere)");
    }
    const std::array<int, 3> ids = {UC_ARM_REG_R0, UC_ARM_REG_R2, UC_ARM_REG_SP};
    std::array<std::uint32_t, 3> values = {kRam, kIterations, kRam + kRamSize};
    std::array<void*, 3> pointers = {&values[0], &values[1], &values[2]};
    check(uc_reg_write_batch(uc, const_cast<int*>(ids.data()), pointers.data(), 3),
          "uc_reg_write_batch");
    const Clock::time_point start = Clock::now();
    check(uc_emu_start(uc, kFlash | 1u, kEnd, 0, 0), "uc_emu_start");
    const double seconds = secondsSince(start);
    std::uint32_t left = 1;
    check(uc_reg_read(uc, UC_ARM_REG_R2, &left), "uc_reg_read");
    if (left != 0) throw board::BoardError("the store loop ended early");
    return seconds;
}

double medianRun(const std::array<std::uint16_t, 7>& code, unsigned hooks, int runs) {
    std::vector<double> walls;
    for (int k = 0; k < runs; ++k) walls.push_back(runLoop(code, hooks));
    return median(walls);
}

}  // namespace

void measureEngineStores(int runs) {
    std::printf(
        "=== the engine alone: %u passes of a loop of %u stores to RAM (or %u register moves),\n"
        "    median of %d runs; ns per store = (stores - moves) / stores\n",
        kIterations, kPerIteration, kPerIteration, runs);
    std::printf("  %-40s  %10s  %10s  %12s\n", "hooks", "moves", "stores", "ns per store");
    const struct {
        const char* name;
        unsigned hooks;
    } cases[] = {
        {"none", kNone},
        {"code hook", kCode},
        {"write hook over RAM", kWriteOnRam},
        {"write hook over a range not stored to", kWriteElsewhere},
        {"code hook and write hook over RAM", kCode | kWriteOnRam},
    };
    for (const auto& c : cases) {
        const double moves = medianRun(kMoves, c.hooks, runs);
        const double stores = medianRun(kStores, c.hooks, runs);
        std::printf("  %-40s  %8.3f s  %8.3f s  %12.1f\n", c.name, moves, stores,
                    (stores - moves) / (double{kIterations} * kPerIteration) * 1e9);
    }
    std::printf("\n");
}

}  // namespace boardbench
