// The virtual board: the pulsetach ELF on an emulated Cortex-M4F with models of the peripherals
// it uses, run in simulated time.
//
// Layers: engine (Unicorn core, ELF image), bus and models (peripherals, access log), core
// (exception entry and return, floating-point access check), time (cycle count, scheduler),
// stimulus (pin waveforms, host writes) and observation (variables, PWM meter, RAM guard).
// This class wires them together and is the one interface for tests, tools and the debug link.
//
// Time: one cycle per executed instruction, plus the exception costs in ExceptionUnit. While the
// core spins in a branch-to-self the board jumps to the next scheduled event instead of running
// the loop, so a run costs in proportion to its events, not to its simulated time. A run ends at
// the first instruction boundary at or after its end (an exception entry may overshoot by its
// cost). Interrupts and stops wait for the end of an IT block, whose state the engine keeps to
// itself. Not thread-safe, except requestHalt().
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "board/Types.h"
#include "board/bus/Bus.h"
#include "board/core/Exceptions.h"
#include "board/decode/ThumbDecoder.h"
#include "board/engine/Unicorn.h"
#include "board/image/ProgramImage.h"
#include "board/models/ClockSystem.h"
#include "board/models/Nvic.h"
#include "board/models/PinFunctions.h"
#include "board/models/Ports.h"
#include "board/models/SystemControl.h"
#include "board/models/Timer.h"
#include "board/models/Watchdog.h"
#include "board/observe/PwmMeter.h"
#include "board/observe/RamGuard.h"
#include "board/run/CodeMap.h"
#include "board/stimulus/HostWrites.h"
#include "board/stimulus/PinDriver.h"
#include "board/time/Timebase.h"

namespace board {

struct BoardOptions {
    // Every RAM byte at power-up, so that a missing initialisation shows.
    std::uint8_t ramFill = 0xA5;
};

// The core registers a debugger reads and writes: R0-R12, SP, LR, PC, xPSR, then the special
// registers, then S0-S31 and FPSCR.
// clang-format off
enum class CoreRegister : int {
    R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, SP, LR, PC, XPSR,
    MSP, PSP, PRIMASK, BASEPRI, FAULTMASK, CONTROL,
    S0, S31 = S0 + 31, FPSCR,
};
// clang-format on

enum class WatchKind : std::uint8_t { Write, Read, Access };

struct WatchHit {
    std::uint32_t address = 0;
    unsigned size = 0;
    bool write = false;
    std::uint32_t value = 0;  // written value (writes only)
    std::uint32_t pc = 0;
};

class Board final : private FaultSink, private BusListener {
  public:
    static constexpr Range kFlash{0x00000000, 0x00040000};
    static constexpr Range kRam{0x20000000, 0x20010000};
    static constexpr Cycles kIdleLimit = 50'000'000;
    static constexpr unsigned kPwmPort = 2, kPwmPin = 4;
    static constexpr unsigned kPulsePort = 4, kPulsePin = 4;
    static constexpr unsigned kRecordPort = 1, kRecordPin = 4;

    // Loads the ELF into flash and performs a reset. Throws BoardError when the file cannot be
    // loaded or a segment lies outside flash and RAM.
    explicit Board(const std::filesystem::path& elf, BoardOptions options = {});
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // --- running ---
    // Hardware reset: SP from entry 0, PC from entry 1, every model at its reset values, time 0,
    // stimulus from its start, access log and error cleared. RAM keeps its contents.
    void reset();
    // Runs until the core reaches a branch-to-self in thread mode (main's idle loop).
    StopReason runUntilIdle(Cycles limit = kIdleLimit);
    StopReason runFor(Cycles cycles);
    StopReason runForSeconds(double seconds);
    // Runs until the condition holds. It is checked whenever the board services events: at every
    // scheduled event, exception entry and return and peripheral access, not after every
    // instruction.
    StopReason runUntil(const std::function<bool()>& condition, Cycles limit);
    // Executes one instruction, with the exception return it causes, or takes one exception
    // entry when a request is due before the instruction.
    StopReason step();
    // Safe from another thread: the running call returns Halted at the next instruction.
    void requestHalt() { haltRequested_.store(true, std::memory_order_relaxed); }

    // --- time and state ---
    Cycles cycles() const { return cycles_; }
    double seconds() const { return timebase_.secondsAt(cycles_); }
    // The processor clock now (it changes when the image sets the clock system up).
    std::uint32_t clockHz() const { return timebase_.hz(); }
    // Cycles of `seconds` at the present clock.
    Cycles cyclesFor(double seconds) const;
    std::uint64_t instructions() const { return instructions_; }
    std::uint64_t idleJumps() const { return idleJumps_; }
    // The first guest error since the last reset; a board with an error does not run again.
    const std::optional<GuestError>& error() const { return error_; }
    std::uint32_t pc() const;

    // --- the image's variables, by symbol name ---
    const ProgramImage& image() const { return image_; }
    // Throws BoardError for an unknown symbol or an index beyond the symbol's size.
    template <class T>
    T read(const std::string& name, std::size_t index = 0) const;
    template <class T>
    void write(const std::string& name, T value, std::size_t index = 0);

    // --- memory and registers, for the debug link ---
    // Flash, RAM and modelled registers (read without side effects); throws BoardError elsewhere.
    std::vector<std::uint8_t> readMemory(std::uint32_t address, std::size_t size);
    void writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::uint32_t readRegister(CoreRegister reg) const;
    void writeRegister(CoreRegister reg, std::uint32_t value);
    // A breakpoint stops a run before the instruction at its address, also when the run starts
    // there (as on the device): to go on, remove it, step, and insert it again.
    void addBreakpoint(std::uint32_t address);
    void removeBreakpoint(std::uint32_t address);
    // Stops the run after an instruction that accesses [address, address + size).
    int addWatchpoint(std::uint32_t address, std::uint32_t size, WatchKind kind);
    void removeWatchpoint(int id);
    const std::optional<WatchHit>& lastWatchHit() const { return watchHit_; }

    // --- peripherals ---
    AccessLog& accessLog() { return bus_.log(); }
    const AccessLog& accessLog() const { return bus_.log(); }
    // "timer 0 CCR1" for a register address, empty if none.
    std::string registerName(std::uint32_t address) const { return bus_.registerName(address); }
    Ports& ports() { return ports_; }
    Timer& timer0() { return timer0_; }
    Timer& timer2() { return timer2_; }
    Nvic& nvic() { return nvic_; }
    ClockSystem& clockSystem() { return clock_; }
    Watchdog& watchdog() { return watchdog_; }
    SystemControl& systemControl() { return systemControl_; }
    const ExceptionUnit& exceptions() const { return exceptions_; }

    // --- stimulus (times in seconds since reset; all deterministic) ---
    // A pulse train on a pin, by default the pulse input (port 4 pin 4).
    void addPulseSource(PulseProfile profile, unsigned port = kPulsePort, unsigned pin = kPulsePin);
    // A pin's drive over time, e.g. the record-start input (port 1 pin 4) held low and released.
    void addPinLevels(std::vector<Transition> transitions, unsigned port = kRecordPort,
                      unsigned pin = kRecordPin);
    // A host write of a variable at a time, as a debugger on the debug link makes it.
    template <class T>
    void scheduleWrite(const std::string& name, T value, double seconds, std::size_t index = 0);

    // --- observation ---
    // The PWM output (port 2 pin 4).
    PwmMeasurement pwm() const { return pwm_.measurement(); }
    bool pinLevel(unsigned port, unsigned pin) const { return ports_.level(port, pin); }
    std::uint32_t deepestStack() const { return guard_.deepestStack(); }

  private:
    struct Watchpoint {
        int id;
        uc_hook hook;
    };

    void wire();
    void load();
    // Learns the code in flash anew, from its lowest to its highest written byte.
    void learnCode();
    // Widens the part of flash that holds code to take in a write.
    void noteCodeWritten(std::uint32_t address, std::uint32_t size);
    void installHooks();
    StopReason run(Cycles end, bool stopAtIdle, const std::function<bool()>* condition);

    // Engine callbacks.
    static void onCode(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* board);
    static void onInterrupt(uc_engine* uc, std::uint32_t number, void* board);
    static bool onInvalidInstruction(uc_engine* uc, void* board);
    static bool onInvalidMemory(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size,
                                std::int64_t value, void* board);
    static void onRamWrite(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size,
                           std::int64_t value, void* board);
    static void onWatch(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size,
                        std::int64_t value, void* board);

    // The slow path of the code hook; false when the instruction must not be charged (the run
    // stops before it, or an exception entry replaced it).
    bool beforeInstruction(std::uint32_t address);
    // Processes due events, stops the run or takes an interrupt; false as above.
    bool service(std::uint32_t address);
    void exceptionExit();
    Cycles deadline() const;
    // Instructions executed plus exception entries and returns: what a step waits for.
    std::uint64_t progress() const;
    // What is known of the instruction at a flash address that the run loop must look at.
    std::uint8_t runFlagsAt(std::uint32_t address) const {
        return codeMap_.flagsAt(address) & (CodeMap::kIdleLoop | CodeMap::kInsideIt);
    }
    bool isFloatingPoint(std::uint32_t address) const;
    void stop(StopReason reason);
    void updateSlowPath();
    void afterGuestAccess(const Access& access) override;
    void guestError(const Access& access, const std::string& reason) override;
    void guestError(const std::string& message) override;
    void recordError(std::string message, std::uint32_t pc);

    const Symbol& variable(const std::string& name, std::size_t index, std::size_t size) const;
    void scheduleBytes(const std::string& name, std::size_t index, const void* bytes,
                       std::size_t size, double seconds);

    BoardOptions options_;
    ProgramImage image_;
    Emulator emulator_;
    InstructionContext context_;
    Bus bus_;
    Nvic nvic_;
    SystemControl systemControl_;
    Watchdog watchdog_;
    ClockSystem clock_;
    Timer timer0_, timer2_;
    Ports ports_;
    PinFunctions pinFunctions_;
    Timebase timebase_;
    Scheduler scheduler_;
    RamGuard guard_;
    ExceptionUnit exceptions_;
    PwmMeter pwm_;
    HostWrites hostWrites_;
    std::vector<std::unique_ptr<PinDriver>> drivers_;
    ThumbDecoder decoder_;
    CodeMap codeMap_;
    Range code_;  // the part of flash that has been written

    // The hot path of the code hook reads these.
    Cycles cycles_ = 0;
    Cycles deadline_ = 0;
    bool slowPath_ = false;
    std::atomic<bool> haltRequested_{false};

    Cycles runEnd_ = 0;
    bool stopAtIdle_ = false;
    const std::function<bool()>* condition_ = nullptr;
    bool stepping_ = false;
    std::uint64_t progress_ = 0, stepStart_ = 0;
    std::vector<std::uint32_t> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
    int nextWatchId_ = 1;
    std::optional<WatchHit> watchHit_;
    std::optional<StopReason> stopReason_;
    std::optional<GuestError> error_;
    std::uint64_t instructions_ = 0, idleJumps_ = 0;
};

template <class T>
T Board::read(const std::string& name, std::size_t index) const {
    static_assert(std::is_trivially_copyable_v<T>);
    const Symbol& symbol = variable(name, index, sizeof(T));
    T value;
    emulator_.read(symbol.address + static_cast<std::uint32_t>(index * sizeof(T)), &value,
                   sizeof(T));
    return value;
}

template <class T>
void Board::write(const std::string& name, T value, std::size_t index) {
    static_assert(std::is_trivially_copyable_v<T>);
    const Symbol& symbol = variable(name, index, sizeof(T));
    emulator_.write(symbol.address + static_cast<std::uint32_t>(index * sizeof(T)), &value,
                    sizeof(T));
}

template <class T>
void Board::scheduleWrite(const std::string& name, T value, double seconds, std::size_t index) {
    static_assert(std::is_trivially_copyable_v<T>);
    scheduleBytes(name, index, &value, sizeof(T), seconds);
}

}  // namespace board
