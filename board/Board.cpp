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
      image_(elf),
      codeMap_(kFlash, decoder_),
      guard_(kRam, image_.stack(), image_.dataRanges()),
      errors_(emulator_, context_, bus_, guard_, kRam, runner_),
      bus_(emulator_, errors_, context_, runner_),
      nvic_(bus_),
      systemControl_(bus_),
      watchdog_(
          bus_, [this] { return runner_.cycles(); },
          [this](ResetCause cause, Cycles at) { runner_.requestReset(cause, at); }),
      clock_(bus_, [this](std::uint32_t hz) { timebase_.setFrequency(runner_.cycles(), hz); }),
      timer0_(Timer::kTimer0, bus_, nvic_),
      timer2_(Timer::kTimer2, bus_, nvic_),
      ports_(bus_, nvic_),
      pinFunctions_(ports_, timer0_, timer2_),
      exceptions_(emulator_, nvic_, guard_, errors_),
      runner_({emulator_, context_, codeMap_, decoder_, kRam, scheduler_, exceptions_, nvic_,
               systemControl_, errors_}),
      pwm_(ports_, options.wiring.pwmOutput.port, options.wiring.pwmOutput.pin),
      hostWrites_(emulator_, timebase_) {
    wire();
    runner_.setFlashWaitStates(options_.flashWaitStates);
    runner_.setResetHandler([this](ResetCause cause, Cycles at) { systemReset(cause, at); });
    code_ = loadImage(emulator_, image_, kFlash, kRam, options_.ramFill);
    learnCode();
    reset();
}

Board::~Board() = default;

void Board::wire() {
    emulator_.mapMemory(kFlash.begin, kFlash.end - kFlash.begin, UC_PROT_READ | UC_PROT_EXEC);
    emulator_.mapMemory(kRam.begin, kRam.end - kRam.begin, UC_PROT_ALL);
    // The NVIC first: a reset clears its lines before the peripherals raise theirs again, and the
    // timers before the ports, whose reset feeds the timers' capture inputs.
    bus_.attach(Nvic::kBase, Nvic::kSize, nvic_);
    bus_.attach(SystemControl::kBase, SystemControl::kSize, systemControl_);
    bus_.attach(Watchdog::kBase, Watchdog::kSize, watchdog_);
    bus_.attach(ClockSystem::kBase, ClockSystem::kSize, clock_);
    bus_.attach(timer0_.base(), Timer::kSize, timer0_);
    bus_.attach(timer2_.base(), Timer::kSize, timer2_);
    bus_.attach(Ports::kBase, Ports::kSize, ports_);
    bus_.map();
    ports_.addListener(pwm_);
    scheduler_.add(timer0_);
    scheduler_.add(timer2_);
    scheduler_.add(watchdog_);
    scheduler_.add(hostWrites_);
}

void Board::learnCode() {
    const std::uint32_t end = std::min(code_.end + kItBlockReach, kFlash.end);
    std::vector<std::uint8_t> bytes(end - code_.begin);
    emulator_.read(code_.begin, bytes.data(), bytes.size());
    codeMap_.learn(code_.begin, bytes);
}

void Board::reset() {
    runner_.reset();
    timebase_.reset(clock_.mainClockHz());
    exceptions_.reset();
    guard_.reset();
    resets_.clear();
    resetCoreAndModels();
    for (const auto& driver : drivers_) driver->restart(0);
    hostWrites_.restart();
    pwm_.reset();
    bus_.log().clear();
}

void Board::resetCoreAndModels() {
    bus_.resetModels();
    exceptions_.abandon();
    const CoreReset core = resetCore(emulator_);
    context_ = {core.entry & ~1u, cycles()};
    runner_.pcMoved();
    if (core.fault) runner_.recordError(*core.fault, core.entry);
}

void Board::systemReset(ResetCause cause, Cycles at) {
    resets_.push_back({cause, at});
    resetCoreAndModels();
    watchdog_.countFrom(at);
}

StopReason Board::runUntilIdle(Cycles limit) {
    return runner_.run(cycles() + limit, true, nullptr);
}

StopReason Board::runFor(Cycles cycles) {
    return runner_.run(this->cycles() + cycles, false, nullptr);
}

StopReason Board::runForSeconds(double seconds) {
    return runner_.run(timebase_.cyclesAt(this->seconds() + seconds), false, nullptr);
}

StopReason Board::runUntil(const std::function<bool()>& condition, Cycles limit) {
    return runner_.run(cycles() + limit, false, &condition);
}

Cycles Board::cyclesFor(double seconds) const {
    return static_cast<Cycles>(seconds * timebase_.hz() + 0.5);
}

}  // namespace board
