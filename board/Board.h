// The virtual board: the pulsetach ELF on an emulated Cortex-M4F with models of the peripherals
// it uses, run in simulated time.
//
// This class is the composition root: it builds the board from an image and this board's wiring
// (models/Wiring.h), and it is the one interface for tests, tools and the debug link. The rooms
// it wires, each a library that sees only the rooms below it: engine (the checked engine
// wrapper, the image loader), image (the program's facts from its ELF file), decode (the
// instruction decoder), bus (the bus, the access log, the bit-band aliases, the RAM guard and
// write observer), models (peripherals), debug (the debug registers and components), core
// (reset, exception entry and return), run (the run loop, the stop latch, the engine's reports,
// the code map), time (cycles, the scheduler), stimulus (pin waveforms, host writes) and observe
// (the PWM meter). Time is the runner's (run/Runner.h); why a run stops is the stop latch's
// (run/StopLatch.h), which the board owns. Not thread-safe, except requestHalt().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "board/Types.h"
#include "board/bus/BitBand.h"
#include "board/bus/Bus.h"
#include "board/bus/DebuggerAccess.h"
#include "board/bus/RamGuard.h"
#include "board/bus/RamWrites.h"
#include "board/core/ExceptionRegisters.h"
#include "board/core/Exceptions.h"
#include "board/core/Fault.h"
#include "board/core/FpContext.h"
#include "board/debug/DebugControl.h"
#include "board/debug/Dwt.h"
#include "board/debug/Fpb.h"
#include "board/debug/HaltingDebug.h"
#include "board/debug/RomTable.h"
#include "board/decode/ThumbDecoder.h"
#include "board/engine/Emulator.h"
#include "board/image/ProgramImage.h"
#include "board/models/ChipLayout.h"
#include "board/models/ClockSystem.h"
#include "board/models/Nvic.h"
#include "board/models/PinFunctions.h"
#include "board/models/Ports.h"
#include "board/models/Priorities.h"
#include "board/models/SysTick.h"
#include "board/models/SystemConfig.h"
#include "board/models/SystemControl.h"
#include "board/models/SystemIds.h"
#include "board/models/Timer.h"
#include "board/models/Watchdog.h"
#include "board/models/Wiring.h"
#include "board/observe/PwmMeter.h"
#include "board/run/CodeMap.h"
#include "board/run/EngineReports.h"
#include "board/run/Runner.h"
#include "board/run/SemihostingTrap.h"
#include "board/run/StopLatch.h"
#include "board/stimulus/HostWrites.h"
#include "board/stimulus/PinDriver.h"
#include "board/time/Timebase.h"

namespace board {

// The last fault the program raised: what it was, when, and the handler the core entered for it
// (none while the fault stopped the run as a guest error instead).
struct FaultReport {
    Fault fault;
    Cycles cycle = 0;
    std::optional<FaultTaken> taken;
    std::string handler;     // the handler's name in the image, or its address
    bool inHandler = false;  // the core still runs that handler
};

struct BoardOptions {
    // Every RAM byte at power-up, so that a missing initialisation shows.
    std::uint8_t ramFill = 0xA5;
    // Wait states of a fetch from flash after a taken branch (the prefetch buffer hides them on
    // sequential code).
    unsigned flashWaitStates = 0;
    // Which pins carry the firmware's signals.
    Wiring wiring = kBoardWiring;
    // Keep the access log (accessLog()): every peripheral access of the program, for those who
    // read it. Off, a run does not pay for it, and reading the log throws.
    bool logAccesses = false;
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

class Board final {
  public:
    static constexpr Range kFlash = chip::kFlash;
    static constexpr Range kRam = chip::kSram;
    static constexpr Cycles kIdleLimit = 50'000'000;

    // Loads the ELF into flash and performs a reset. Throws BoardError when the file cannot be
    // loaded, a segment lies outside flash and RAM, its initial stack pointer lies outside RAM,
    // or no rule finds its stack in RAM (image/ProgramImage.h).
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
    StopReason step() { return runner_.step(); }
    // Whether a debugger's debug registers hold the core in debug state (DHCSR.S_HALT): then
    // every run returns Halted at once and simulated time stands still.
    bool debugHalted() const { return debug_.halted(); }
    // Safe from another thread: the running call returns Halted at the next instruction.
    void requestHalt() { runner_.requestHalt(); }

    // --- time and state ---
    Cycles cycles() const { return runner_.cycles(); }
    double seconds() const { return timebase_.secondsAt(cycles()); }
    double secondsAt(Cycles at) const { return timebase_.secondsAt(at); }
    // The processor clock now (it changes when the image sets the clock system up).
    std::uint32_t clockHz() const { return timebase_.hz(); }
    // Cycles of `seconds` at the present clock.
    Cycles cyclesFor(double seconds) const;
    std::uint64_t instructions() const { return runner_.instructions(); }
    std::uint64_t idleJumps() const { return runner_.idleJumps(); }
    // Jumps of time while the core slept (WFI, WFE, sleep on exit).
    std::uint64_t sleeps() const { return runner_.sleeps(); }
    // The first guest error since the last reset; a board with an error does not run again.
    const std::optional<GuestError>& error() const { return latch_.error(); }
    // The last fault since the last reset, if any.
    std::optional<FaultReport> fault() const;
    // Every fault since the last reset, in order; only the last can still be in its handler.
    std::vector<FaultReport> faults() const;
    // Whether a run stops with StopReason::Fault once the core has entered a fault handler (off
    // by default: the program goes on in its handler, as on the device).
    void setStopAtFault(bool stop) { runner_.setStopAtFault(stop); }
    // The resets the device caused itself since the last reset() (the watchdog, AIRCR's requests
    // of the program or a debugger), in order.
    const std::vector<ResetEvent>& resets() const { return resets_; }
    // Semihosting (run/Semihosting.h): off until a host is given; the host must outlive the
    // board's runs. The status of the program's exit, once a run stopped with Exited.
    void setSemihosting(SemihostingHost* host) { semihosting_.setHost(host); }
    const std::optional<int>& exitStatus() const { return semihosting_.exitStatus(); }
    std::uint32_t pc() const { return runner_.pc(); }

    // --- the image's variables, by symbol name ---
    const ProgramImage& image() const { return image_; }
    // Throws BoardError for an unknown symbol or an index beyond the symbol's size.
    template <class T>
    T read(const std::string& name, std::size_t index = 0) const;
    template <class T>
    void write(const std::string& name, T value, std::size_t index = 0);

    // --- memory and registers, for the debug link ---
    // Flash, RAM and modelled registers. A range over registers is split into one access per
    // register at its own width (reads without side effects; a write covers whole registers).
    // Throws BoardError, with the access, where it stopped and why, for anything else.
    std::vector<std::uint8_t> readMemory(std::uint32_t address, std::size_t size);
    void writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::uint32_t readRegister(CoreRegister reg) const;
    // Throws BoardError for a PC outside flash and RAM, where no instruction can be fetched.
    void writeRegister(CoreRegister reg, std::uint32_t value);
    // A breakpoint stops a run before the instruction at its address, also when the run starts
    // there (as on the device): to go on, remove it, step, and insert it again. Each address is
    // kept as given (bit 0 included) and removed only by the same address.
    void addBreakpoint(std::uint32_t address) { runner_.addBreakpoint(address); }
    void removeBreakpoint(std::uint32_t address) { runner_.removeBreakpoint(address); }
    // Stops the run after an instruction that accesses [address, address + size).
    int addWatchpoint(std::uint32_t address, std::uint32_t size, WatchKind kind) {
        return runner_.addWatchpoint(address, size, kind);
    }
    void removeWatchpoint(int id) { runner_.removeWatchpoint(id); }
    const std::optional<WatchHit>& lastWatchHit() const { return runner_.lastWatchHit(); }

    // --- peripherals ---
    // Empty unless BoardOptions::logAccesses; its records() throw BoardError then.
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
    SystemConfig& systemConfig() { return systemConfig_; }
    Priorities& priorities() { return priorities_; }
    SysTick& sysTick() { return sysTick_; }
    FpContextControl& fpContext() { return fpContext_; }
    DebugControl& debugControl() { return debugControl_; }
    Dwt& dwt() { return dwt_; }
    Fpb& fpb() { return fpb_; }
    const ExceptionUnit& exceptions() const { return exceptions_; }
    // For the fault detection: enters the fault's handler (or locks up) at fault.pc.
    FaultTaken takeFault(const Fault& fault);
    const Wiring& wiring() const { return options_.wiring; }

    // --- stimulus (times in seconds since reset; all deterministic) ---
    // A pulse train on a pin: the wiring's pulse input, or the one named. Throws BoardError for
    // a port or pin the device does not have.
    void addPulseSource(PulseProfile profile);
    void addPulseSource(PulseProfile profile, unsigned port, unsigned pin);
    // A pin's drive over time: the wiring's record-start input held low and released, or the
    // pin named.
    void addPinLevels(std::vector<Transition> transitions);
    void addPinLevels(std::vector<Transition> transitions, unsigned port, unsigned pin);
    // A host write of a variable at a time, as a debugger on the debug link makes it.
    template <class T>
    void scheduleWrite(const std::string& name, T value, double seconds, std::size_t index = 0);

    // --- observation ---
    // The wiring's PWM output.
    PwmMeasurement pwm() const { return pwm_.measurement(); }
    bool pinLevel(unsigned port, unsigned pin) const { return ports_.level(port, pin); }
    std::uint32_t deepestStack() const { return guard_.deepestStack(); }
    // Told of every change a signal trace shows, with ports().addListener for the pins; null
    // detaches it.
    void setRunObserver(RunObserver* observer) { runner_.setObserver(observer); }
    // Told of every RAM write the program's instructions make, with the writing PC; it may
    // refuse one, which stops the run with a guest error. Null detaches it (RamWrites.h).
    void setRamWriteObserver(RamWriteObserver* observer) { ramWrites_.setObserver(observer); }

  private:
    void wire();
    // A reset from inside the device: core and models as after power-up (but the debug logic),
    // RAM, time and the stimulus go on. VectorReset resets the core and the system control
    // space's models alone.
    void systemReset(ResetCause cause, Cycles at);
    // AIRCR asked for a reset: a program's request at the next instruction boundary, a
    // debugger's (made between runs) at once.
    void resetRequested(ResetCause cause, const Access& access);
    void restartCore();
    void resetCoreOnly();
    void attachWindow(const Range& window, Peripheral& model, std::uint32_t origin);
    void attachBitBand(BitBand& alias, const Range& target);
    // Learns the code in flash anew, from its lowest to its highest written byte.
    void learnCode();
    // After a debugger's write into flash: learns the code the write may have changed.
    void relearnCode(const Range& written);
    std::vector<std::uint8_t> codeBytes() const;  // what the code map learns from
    void addPinDriver(std::unique_ptr<Waveform> waveform, unsigned port, unsigned pin);
    const Symbol& variable(const std::string& name, std::size_t index, std::size_t size) const;
    FaultReport reportOf(const FaultRecord& record) const;
    void scheduleBytes(const std::string& name, std::size_t index, const void* bytes,
                       std::size_t size, double seconds);

    // Members refer to members declared after them only by reference, and use them only once
    // the board is built.
    BoardOptions options_;
    ProgramImage image_;
    Emulator emulator_;
    InstructionContext context_;
    ThumbDecoder decoder_;
    CodeMap codeMap_;
    Range code_;  // the part of flash that holds code
    Timebase timebase_;
    Scheduler scheduler_;
    RamGuard guard_;
    // Why a run stops: written by the bus, the exception unit and the fault detection, read by
    // the run loop.
    StopLatch latch_;
    EngineReports engineReports_;
    RamWrites ramWrites_;
    Bus bus_;
    DebuggerAccess debuggerAccess_{bus_};
    Nvic nvic_;
    SystemControl systemControl_;
    SystemIds systemIds_;
    SystemConfig systemConfig_;
    Priorities priorities_;
    FpContextControl fpContext_;
    SysTick sysTick_;
    DebugControl debugControl_;
    Dwt dwt_;
    Fpb fpb_;
    RomTable romTable_;
    BitBand sramBitBand_, peripheralBitBand_;
    Watchdog watchdog_;
    ClockSystem clock_;
    Timer timer0_, timer2_;
    Ports ports_;
    PinFunctions pinFunctions_;
    ExceptionUnit exceptions_;
    ExceptionRegisters exceptionRegisters_;
    Runner runner_;
    HaltingDebug debug_;
    PwmMeter pwm_;
    HostWrites hostWrites_;
    SemihostingTrap semihosting_{{emulator_, kFlash, kRam, timebase_, [this] { return cycles(); }}};
    std::vector<std::unique_ptr<PinDriver>> drivers_;
    std::vector<ResetEvent> resets_;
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
