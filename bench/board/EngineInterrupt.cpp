// The engine's own cost of an interrupt, without the board: on a bare engine instance, the engine
// calls the board's exception entry and return make (the registers read and written in two
// batches each, the frame copied in host memory, the PC moved), from a code hook on every
// instruction, round a one-instruction handler and round a copy of the image's edge handler
// (a counter in RAM, two read-modify-writes of port registers, answered by callbacks that only
// keep the byte). They give the floors the board's cost per interrupt
// (bench/board/InterruptCost.cpp) and per pulse (BoardSpeed.cpp) cannot go below with this
// engine.
#include <unicorn/unicorn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"

namespace boardbench {
namespace {

constexpr std::uint32_t kFlash = 0x00000000, kFlashSize = 0x1000;
constexpr std::uint32_t kRam = 0x20000000, kRamSize = 0x10000;
constexpr std::uint32_t kIdle = 0x100;  // `b .`: where each interrupt is taken
constexpr std::uint16_t kBranchToSelf = 0xE7FE;
constexpr std::uint32_t kPorts = 0x40004C00, kPortsSize = 0x400;

struct Handler {
    const char* name;
    std::uint32_t address;  // where it runs: its literals are PC-relative
    std::vector<std::uint16_t> halfwords;
};

constexpr std::uint32_t kEdgeCounter = 0x20005DD4;

const Handler kOneInstruction{"one instruction (bx lr)", 0x200, {0x4770}};
// port4_ISR_handler as the image has it: ++x; P4IFG's neighbour |= 0x10 (0x40004c3b);
// P4IFG &= ~0x10 (0x40004c3d); bx lr; then its literals, x's address and the ports' base.
const Handler kEdgeHandler{
    "the image's edge handler (12 instructions)",
    0x2F8,
    {0x4A08, 0x6813, 0x3301, 0x6013, 0x4B07, 0xF893, 0x203B, 0xF042, 0x0210, 0xF883, 0x203B,
     0xF893, 0x203D, 0xF022, 0x0210, 0xF883, 0x203D, 0x4770, 0x5DD4, 0x2000, 0x4C00, 0x4000}};
constexpr std::uint32_t kInterrupts = 200'000;
constexpr std::uint32_t kThreadReturn = 0xFFFFFFF9;  // to thread mode, the main stack, no FP
constexpr std::uint32_t kThumb = 1u << 24;
constexpr std::uint32_t kIrqException = 16;
constexpr std::uint32_t kFrameBytes = 32;
constexpr std::uint32_t kExceptionExit = 8;  // the engine's EXCP_EXCEPTION_EXIT

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw board::BoardError(std::string(what) + ": " + uc_strerror(err));
}

struct Machine {
    uc_engine* uc = nullptr;
    std::uint8_t* ram = nullptr;
    std::uint32_t handler = 0;
    std::uint32_t taken = 0;
    std::array<std::uint8_t, kPortsSize> ports{};
};

std::uint64_t onPortRead(uc_engine*, std::uint64_t offset, unsigned, void* user) {
    return static_cast<Machine*>(user)->ports[offset];
}

void onPortWrite(uc_engine*, std::uint64_t offset, unsigned, std::uint64_t value, void* user) {
    static_cast<Machine*>(user)->ports[offset] = static_cast<std::uint8_t>(value);
}

// The engine's batch calls, as the board's Emulator makes them: ids and a pointer per value.
template <std::size_t N>
void readRegisters(uc_engine* uc, const std::array<int, N>& ids,
                   std::array<std::uint32_t, N>& values) {
    std::array<void*, N> into{};
    for (std::size_t at = 0; at < N; ++at) into[at] = &values[at];
    check(uc_reg_read_batch(uc, const_cast<int*>(ids.data()), into.data(), static_cast<int>(N)),
          "uc_reg_read_batch");
}

template <std::size_t N>
void writeRegisters(uc_engine* uc, const std::array<int, N>& ids,
                    std::array<std::uint32_t, N>& values) {
    std::array<void*, N> from{};
    for (std::size_t at = 0; at < N; ++at) from[at] = &values[at];
    check(uc_reg_write_batch(uc, const_cast<int*>(ids.data()), from.data(), static_cast<int>(N)),
          "uc_reg_write_batch");
}

// Entry, as the board makes it: the state that goes into the frame and decides the stack, the
// frame written to RAM, then the stack pointer, EXC_RETURN, IPSR and the PC in one batch.
void enter(Machine& machine) {
    constexpr std::array<int, 9> kState = {UC_ARM_REG_R0,   UC_ARM_REG_R1,  UC_ARM_REG_R2,
                                           UC_ARM_REG_R3,   UC_ARM_REG_R12, UC_ARM_REG_LR,
                                           UC_ARM_REG_XPSR, UC_ARM_REG_SP,  UC_ARM_REG_CONTROL};
    std::array<std::uint32_t, kState.size()> state{};
    readRegisters(machine.uc, kState, state);
    const std::uint32_t frame = state[7] - kFrameBytes;
    std::array<std::uint32_t, 8> words = {state[0], state[1], state[2], state[3],
                                          state[4], state[5], kIdle,    state[6]};
    std::memcpy(machine.ram + (frame - kRam), words.data(), kFrameBytes);
    constexpr std::array<int, 4> kHandlerState = {UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_XPSR,
                                                  UC_ARM_REG_PC};
    std::array<std::uint32_t, 4> values = {frame, kThreadReturn, kThumb | kIrqException,
                                           machine.handler | 1u};
    writeRegisters(machine.uc, kHandlerState, values);
    ++machine.taken;
}

// Return, as the board makes it: the stack and CONTROL read, the frame read from RAM, then the
// core registers, the stack pointer, xPSR and the PC in one batch.
void exceptionReturn(Machine& machine) {
    constexpr std::array<int, 2> kStack = {UC_ARM_REG_SP, UC_ARM_REG_CONTROL};
    std::array<std::uint32_t, 2> stack{};
    readRegisters(machine.uc, kStack, stack);
    std::array<std::uint32_t, 8> words{};
    std::memcpy(words.data(), machine.ram + (stack[0] - kRam), kFrameBytes);
    constexpr std::array<int, 9> kRestored = {UC_ARM_REG_R0, UC_ARM_REG_R1,   UC_ARM_REG_R2,
                                              UC_ARM_REG_R3, UC_ARM_REG_R12,  UC_ARM_REG_LR,
                                              UC_ARM_REG_SP, UC_ARM_REG_XPSR, UC_ARM_REG_PC};
    std::array<std::uint32_t, kRestored.size()> values = {words[0],
                                                          words[1],
                                                          words[2],
                                                          words[3],
                                                          words[4],
                                                          words[5],
                                                          stack[0] + kFrameBytes,
                                                          words[7] | kThumb,
                                                          words[6] | 1u};
    writeRegisters(machine.uc, kRestored, values);
}

void onCode(uc_engine* uc, std::uint64_t address, std::uint32_t, void* user) {
    auto& machine = *static_cast<Machine*>(user);
    if (address != kIdle) return;
    if (machine.taken == kInterrupts) {
        uc_emu_stop(uc);
        return;
    }
    enter(machine);
}

void onInterrupt(uc_engine*, std::uint32_t number, void* user) {
    if (number == kExceptionExit) exceptionReturn(*static_cast<Machine*>(user));
}

double runInterrupts(const Handler& handler) {
    Machine machine;
    machine.handler = handler.address;
    check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &machine.uc),
          "uc_open");
    const std::unique_ptr<uc_engine, uc_err (*)(uc_engine*)> owner(machine.uc, uc_close);
    check(uc_ctl(machine.uc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1),
                 static_cast<int>(UC_CPU_ARM_CORTEX_M4)),
          "uc_ctl (CPU model)");
    const auto flash = std::make_unique<std::uint8_t[]>(kFlashSize);
    const auto ram = std::make_unique<std::uint8_t[]>(kRamSize);
    machine.ram = ram.get();
    check(uc_mem_map_ptr(machine.uc, kFlash, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash.get()),
          "uc_mem_map_ptr (flash)");
    check(uc_mem_map_ptr(machine.uc, kRam, kRamSize, UC_PROT_ALL, ram.get()),
          "uc_mem_map_ptr (RAM)");
    std::memcpy(flash.get() + kIdle, &kBranchToSelf, sizeof kBranchToSelf);
    std::memcpy(flash.get() + handler.address, handler.halfwords.data(),
                2 * handler.halfwords.size());
    check(uc_mmio_map(machine.uc, kPorts, kPortsSize, onPortRead, &machine, onPortWrite, &machine),
          "uc_mmio_map (ports)");
    uc_hook hook = 0;
    check(uc_hook_add(machine.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onCode), &machine, 1,
                      0),
          "uc_hook_add (code)");
    check(uc_hook_add(machine.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt),
                      &machine, 1, 0),
          "uc_hook_add (interrupt)");
    std::uint32_t top = kRam + kRamSize;
    check(uc_reg_write(machine.uc, UC_ARM_REG_SP, &top), "uc_reg_write (SP)");
    const Clock::time_point start = Clock::now();
    // An odd end address never matches a Thumb instruction: only the hook ends the run.
    check(uc_emu_start(machine.uc, kIdle | 1u, 0xFFFFFFFF, 0, 0), "uc_emu_start");
    const double seconds = secondsSince(start);
    std::uint32_t pc = 0;
    check(uc_reg_read(machine.uc, UC_ARM_REG_PC, &pc), "uc_reg_read (PC)");
    // The edge handler counts its runs in x (0x20005dd4), as the image does.
    std::uint32_t counted = 0;
    std::memcpy(&counted, ram.get() + (kEdgeCounter - kRam), sizeof counted);
    const bool counts = handler.address != kEdgeHandler.address || counted == kInterrupts;
    if (machine.taken != kInterrupts || pc != kIdle || !counts) {
        throw board::BoardError("the engine's interrupt loop did not run through (" +
                                std::to_string(machine.taken) + " entries, PC " +
                                std::to_string(pc) + ")");
    }
    return seconds;
}

}  // namespace

void measureEngineInterrupts(int runs) {
    std::printf(
        "=== the engine alone: %u interrupts, entered and left with the engine calls the board\n"
        "    makes (two register batches each way, the frame in host memory), a code hook on\n"
        "    every instruction; %d runs\n",
        kInterrupts, runs);
    for (const Handler* handler : {&kOneInstruction, &kEdgeHandler}) {
        std::vector<double> walls;
        for (int k = 0; k < runs; ++k) walls.push_back(runInterrupts(*handler));
        const double fastest = *std::min_element(walls.begin(), walls.end());
        std::printf("  %-44s %4.0f ns per interrupt (min), %4.0f ns (median)\n", handler->name,
                    fastest / kInterrupts * 1e9, median(walls) / kInterrupts * 1e9);
    }
    std::printf("\n");
}

}  // namespace boardbench
