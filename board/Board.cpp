#include "board/Board.h"

#include <algorithm>

#include "board/core/CoreReset.h"
#include "board/engine/ImageLoader.h"

namespace board {
namespace {
// An IT block covers at most four instructions of four bytes: the code map looks that far past
// the code it learns.
constexpr std::uint32_t kItBlockReach = 16;
}  // namespace

Board::Board(const std::filesystem::path& elf, BoardOptions options)
    : options_(options),
      image_(elf, kRam),
      codeMap_(kFlash, decoder_),
      guard_(kRam, image_.stack(), image_.dataRanges()),
      latch_(emulator_, context_, [this] { return runner_.cycles(); }),
      engineReports_(emulator_, context_, guard_, kRam, latch_),
      ramWrites_(emulator_, context_, latch_, kRam),
      bus_(emulator_, latch_, context_, runner_),
      nvic_(bus_.refusals()),
      systemControl_(bus_.refusals()),
      systemIds_(bus_.refusals()),
      systemConfig_(bus_.refusals()),
      priorities_(bus_.refusals()),
      fpContext_(bus_.refusals()),
      sysTick_(bus_.refusals()),
      debugControl_(bus_.refusals(), emulator_, [this] { return runner_.instructions(); }),
      dwt_(bus_.refusals()),
      fpb_(bus_.refusals()),
      romTable_(bus_.refusals()),
      sramBitBand_(BitBand::Target::Sram, bus_.refusals(), emulator_, guard_, ramWrites_, bus_),
      peripheralBitBand_(BitBand::Target::Peripherals, bus_.refusals(), emulator_, guard_,
                         ramWrites_, bus_),
      watchdog_(
          bus_.refusals(), [this] { return runner_.cycles(); },
          [this](ResetCause cause, Cycles at) { runner_.requestReset(cause, at); }),
      clock_(bus_.refusals(),
             [this](std::uint32_t hz) { timebase_.setFrequency(runner_.cycles(), hz); }),
      timer0_(chip::kTimer0.name, chip::kTimer0.irqs[chip::kTimerCcr0Request],
              chip::kTimer0.irqs[chip::kTimerOtherRequest], bus_.refusals(), nvic_),
      timer2_(chip::kTimer2.name, chip::kTimer2.irqs[chip::kTimerCcr0Request],
              chip::kTimer2.irqs[chip::kTimerOtherRequest], bus_.refusals(), nvic_),
      ports_(bus_.refusals(), nvic_, chip::kPorts.irqs.first),
      pinFunctions_(ports_, timer0_, timer2_),
      exceptions_({emulator_, nvic_, priorities_, systemConfig_, fpContext_, guard_, latch_,
                   [this] { return runner_.cycles(); }}),
      exceptionRegisters_(bus_.refusals(), exceptions_, nvic_),
      runner_({emulator_, context_, codeMap_, decoder_, kRam, scheduler_, exceptions_, nvic_,
               systemControl_, systemConfig_, latch_, &engineReports_}),
      debug_({debugControl_, fpb_, dwt_, runner_, emulator_}),
      pwm_(ports_, options.wiring.pwmOutput.port, options.wiring.pwmOutput.pin),
      hostWrites_(emulator_, timebase_) {
    wire();
    debugControl_.setLockupProbe([this] { return exceptions_.lockedUp(); });
    bus_.log().setEnabled(options_.logAccesses);
    runner_.setFlashWaitStates(options_.flashWaitStates);
    runner_.setResetHandler([this](ResetCause cause, Cycles at) { systemReset(cause, at); });
    runner_.setSemihosting(&semihosting_);
    code_ = loadImage(emulator_, image_, kFlash, kRam, options_.ramFill);
    learnCode();
    reset();
}

Board::~Board() = default;

void Board::wire() {
    emulator_.mapMemory(kFlash.begin, kFlash.end - kFlash.begin, UC_PROT_READ | UC_PROT_EXEC);
    emulator_.mapMemory(kRam.begin, kRam.end - kRam.begin, UC_PROT_ALL);
    engineReports_.guardRam();
    // The NVIC first: a reset clears its lines before the peripherals raise theirs again, and the
    // timers before the ports, whose reset feeds the timers' capture inputs.
    bus_.attach(Nvic::kBase, Nvic::kSize, nvic_);
    bus_.attach(SystemControl::kBase, SystemControl::kSize, systemControl_);
    // The system control space's smaller models answer for their windows inside the NVIC's and
    // the system control block's ranges.
    for (const Range& window : SystemIds::kWindows)
        attachWindow(window, systemIds_, SystemIds::kOrigin);
    for (const Range& window : SystemConfig::kWindows) {
        attachWindow(window, systemConfig_, SystemConfig::kOrigin);
    }
    for (const Range& window : Priorities::kWindows)
        attachWindow(window, priorities_, Priorities::kOrigin);
    for (const Range& window : ExceptionRegisters::kWindows) {
        attachWindow(window, exceptionRegisters_, ExceptionRegisters::kOrigin);
    }
    for (const Range& window : FpContextControl::kWindows) {
        attachWindow(window, fpContext_, FpContextControl::kOrigin);
    }
    for (const Range& window : DebugControl::kWindows) {
        attachWindow(window, debugControl_, DebugControl::kOrigin);
    }
    bus_.attach(SysTick::kBase, SysTick::kSize, sysTick_);
    bus_.attach(Dwt::kBase, Dwt::kSize, dwt_);
    bus_.attach(Fpb::kBase, Fpb::kSize, fpb_);
    bus_.attach(RomTable::kBase, RomTable::kSize, romTable_);
    // The chip's own blocks where its layout puts them.
    const auto attachDevice = [this](const chip::Device& device, Peripheral& model) {
        bus_.attach(device.base, device.size, model);
    };
    attachDevice(chip::kWatchdog, watchdog_);
    attachDevice(chip::kClockSystem, clock_);
    attachDevice(chip::kTimer0, timer0_);
    attachDevice(chip::kTimer2, timer2_);
    attachDevice(chip::kPorts, ports_);
    attachBitBand(sramBitBand_, kRam);
    for (const Range& model : bus_.attachedWithin(BitBand::kPeripheralRegion)) {
        attachBitBand(peripheralBitBand_, model);
    }
    bus_.map();
    sysTick_.setPender(&exceptions_);
    debugControl_.setTraceListener([this](bool on, Cycles at) { dwt_.setTraceEnabled(on, at); });
    systemConfig_.setResetRequester(
        [this](ResetCause cause, const Access& access) { resetRequested(cause, access); });
    ports_.addListener(pwm_);
    scheduler_.add(timer0_);
    scheduler_.add(timer2_);
    scheduler_.add(watchdog_);
    scheduler_.add(sysTick_);
    scheduler_.add(hostWrites_);
}

// A model with several windows gets the same origin for each of them, not the window's own start.
void Board::attachWindow(const Range& window, Peripheral& model, std::uint32_t origin) {
    bus_.attach(window.begin, window.end - window.begin, model, origin);
}

// Bit-banding gives each bit a word of its own, so an alias is 32 times as long as its target: the
// 64 KiB of RAM take 2 MiB.
void Board::attachBitBand(BitBand& alias, const Range& target) {
    const Range range = BitBand::aliasOf(alias.target(), target);
    bus_.attach(range.begin, range.end - range.begin, alias, alias.aliasBase());
}

// Byte 0 belongs to the start of the code range, which callers must pass along with the bytes. The
// extra reach is cut at the end of flash: code ending at 0x1000 is read up to 0x1010, code ending
// at 0x3FFF8 only up to 0x40000.
std::vector<std::uint8_t> Board::codeBytes() const {
    const std::uint32_t end = std::min(code_.end + kItBlockReach, kFlash.end);
    std::vector<std::uint8_t> bytes(end - code_.begin);
    emulator_.read(code_.begin, bytes.data(), bytes.size());
    return bytes;
}

void Board::learnCode() {
    codeMap_.learn(code_.begin, codeBytes());
}

// Grows the code range to include the write, then tells the map which part to decode again. With
// code at 0x100 to 0x800 and a write at 0x900 to 0x904, the range becomes 0x100 to 0x904 and the
// changed part 0x800 to 0x914, gap included. A write inside the known code changes only its own
// bytes.
void Board::relearnCode(const Range& written) {
    const Range before = code_;
    code_ = code_.hull(written);
    // What the map did not cover before is new to it too, and so is the end of the old code,
    // where an instruction was cut short by the end of what it knew.
    Range changed = written;
    if (code_.begin < before.begin) changed = changed.hull({code_.begin, before.begin});
    if (code_.end > before.end) changed = changed.hull({before.end, code_.end + kItBlockReach});
    codeMap_.relearn(code_.begin, codeBytes(), changed);
}

void Board::reset() {
    latch_.reset();
    runner_.reset();
    timebase_.reset(clock_.mainClockHz());
    exceptions_.reset();
    guard_.reset();
    resets_.clear();
    bus_.resetModels();
    restartCore();
    debug_.powerOnReset();
    for (const auto& driver : drivers_) driver->restart(0);
    hostWrites_.restart();
    pwm_.reset();
    bus_.log().clear();
}

void Board::restartCore() {
    const CoreReset core = resetCore(emulator_);
    exceptions_.abandon();  // after the core's registers: it reads the masks
    context_ = {core.entry & ~1u, cycles()};
    runner_.coreReset();
    if (core.fault) latch_.recordError(*core.fault, core.entry);
}

void Board::resetCoreOnly() {
    // The peripherals keep their interrupt lines up across the NVIC's reset.
    constexpr unsigned kLines = 64;
    std::vector<unsigned> raised;
    for (unsigned irq = 0; irq < kLines; ++irq) {
        if (nvic_.level(irq)) raised.push_back(irq);
    }
    for (Peripheral* model :
         std::initializer_list<Peripheral*>{&nvic_, &systemControl_, &systemConfig_, &priorities_,
                                            &sysTick_, &exceptionRegisters_}) {
        model->reset();
    }
    for (const unsigned irq : raised) nvic_.setIrqLevel(irq, true);
    restartCore();
}

void Board::systemReset(ResetCause cause, Cycles at) {
    resets_.push_back({cause, at});
    if (cause == ResetCause::VectorReset) {
        resetCoreOnly();
    } else {
        // The debug logic is reset by a power-on reset alone, so a debugger's state survives.
        bus_.resetModelsExcept({&debugControl_, &dwt_, &fpb_});
        restartCore();
        // Time does not return to zero in this kind of reset, so the watchdog has to count from
        // the moment of the reset.
        watchdog_.countFrom(at);
    }
    debug_.afterReset();
}

void Board::resetRequested(ResetCause cause, const Access& access) {
    if (access.fromGuest()) {
        if (cause == ResetCause::VectorReset) {
            // Outside debug state the architecture leaves its effect UNPREDICTABLE.
            latch_.refusedAccess(access, "AIRCR.VECTRESET written by the program",
                                 bus_.registerName(access.address));
            return;
        }
        runner_.requestReset(cause, access.cycle);
        return;
    }
    systemReset(cause, cycles());
    runner_.wake();
}

StopReason Board::runUntilIdle(Cycles limit) {
    return debug_.run([&] { return runner_.run(cycles() + limit, true, nullptr); });
}

StopReason Board::runFor(Cycles cycles) {
    return debug_.run([&] { return runner_.run(this->cycles() + cycles, false, nullptr); });
}

// Works from the absolute time: at 0.5 s, a request for 0.25 s runs to the cycle of 0.75 s. That
// cycle is fixed before the run, so a clock change during it alters the simulated seconds it
// covers.
StopReason Board::runForSeconds(double seconds) {
    return debug_.run(
        [&] { return runner_.run(timebase_.cyclesAt(this->seconds() + seconds), false, nullptr); });
}

// The runner gets a pointer to the caller's condition, which must stay alive until the call
// returns.
StopReason Board::runUntil(const std::function<bool()>& condition, Cycles limit) {
    return debug_.run([&] { return runner_.run(cycles() + limit, false, &condition); });
}

FaultTaken Board::takeFault(const Fault& fault) {
    return runner_.takeFault(fault);
}

std::optional<FaultReport> Board::fault() const {
    const std::optional<FaultRecord>& record = runner_.lastFault();
    if (!record) return std::nullopt;
    FaultReport report = reportOf(*record);
    if (record->taken) {
        const std::optional<ActiveException> current = exceptions_.current();
        report.inHandler = current && current->exception == record->taken->exception;
    }
    return report;
}

std::vector<FaultReport> Board::faults() const {
    std::vector<FaultReport> reports;
    for (const FaultRecord& record : runner_.faults()) reports.push_back(reportOf(record));
    if (!reports.empty()) reports.back().inHandler = fault()->inHandler;
    return reports;
}

FaultReport Board::reportOf(const FaultRecord& record) const {
    FaultReport report{record.fault, record.cycle, record.taken, {}, false};
    if (record.taken) {
        const unsigned exception = record.taken->exception;
        const std::uint32_t vector = emulator_.read32(exceptions_.vectorTable() + 4 * exception);
        report.handler = image_.nameAt(vector).value_or(hex(vector & ~1u));
    }
    return report;
}

Cycles Board::cyclesFor(double seconds) const {
    return static_cast<Cycles>(seconds * timebase_.hz() + 0.5);
}

}  // namespace board
