#include "board/Board.h"

#include <algorithm>
#include <array>
#include <bit>

namespace board {
namespace {
constexpr std::uint32_t kThumbState = 1u << 24;
constexpr std::uint32_t kResetLr = 0xFFFFFFFF;
// The engine's number for the exception-exit event of a `bx` to an EXC_RETURN value.
constexpr std::uint32_t kEngineExceptionExit = 8;
// An IT block covers at most four instructions of four bytes: the code map looks that far past
// the code it learns.
constexpr std::uint32_t kItBlockReach = 16;

std::string engineException(std::uint32_t number) {
    switch (number) {
        case 1:
            return "undefined instruction";
        case 2:
            return "supervisor call (SVC)";
        case 3:
            return "prefetch abort";
        case 4:
            return "data abort";
        case 7:
            return "breakpoint instruction (BKPT)";
        case 17:
            return "coprocessor access to a coprocessor that is not present";
        case 18:
            return "invalid state (an interworking branch without the Thumb bit?)";
        case 22:
            return "unaligned access";
        default:
            return "processor exception";
    }
}

// Runs an engine callback's body; a BoardError thrown inside must not unwind through the engine.
template <class Body, class OnError>
void guarded(uc_engine* uc, Body body, OnError onError) {
    try {
        body();
    } catch (const std::exception& error) {
        onError(error.what());
        // Nothing more can be done if even the stop fails; the error is kept either way.
        if (uc_emu_stop(uc) != UC_ERR_OK) onError("uc_emu_stop failed after that error");
    }
}
}  // namespace

Board::Board(const std::filesystem::path& elf, BoardOptions options)
    : options_(options),
      image_(elf),
      bus_(emulator_, *this, context_, *this),
      nvic_(bus_),
      systemControl_(bus_),
      watchdog_(bus_),
      clock_(bus_, [this](std::uint32_t hz) { timebase_.setFrequency(cycles_, hz); }),
      timer0_(Timer::kTimer0, bus_, nvic_),
      timer2_(Timer::kTimer2, bus_, nvic_),
      ports_(bus_, nvic_),
      pinFunctions_(ports_, timer0_, timer2_),
      guard_(kRam, image_.stack(), image_.dataRanges()),
      exceptions_(emulator_, nvic_, guard_, *this),
      pwm_(ports_, kPwmPort, kPwmPin),
      hostWrites_(emulator_, timebase_),
      codeMap_(kFlash, decoder_) {
    wire();
    load();
    installHooks();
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
    scheduler_.add(hostWrites_);
}

void Board::load() {
    const std::vector<std::uint8_t> fill(kRam.end - kRam.begin, options_.ramFill);
    emulator_.write(kRam.begin, fill.data(), fill.size());
    for (const Segment& segment : image_.segments()) {
        const auto size = static_cast<std::uint32_t>(segment.bytes.size());
        if (!kFlash.contains(segment.address, size) && !kRam.contains(segment.address, size)) {
            throw BoardError("ELF " + image_.path().string() + ": segment at " +
                             hex(segment.address) + " lies outside flash and RAM");
        }
        emulator_.write(segment.address, segment.bytes.data(), segment.bytes.size());
        if (kFlash.contains(segment.address)) noteCodeWritten(segment.address, size);
    }
    learnCode();
}

void Board::noteCodeWritten(std::uint32_t address, std::uint32_t size) {
    const std::uint32_t end = std::min(address + size, kFlash.end);
    code_ = code_.begin == code_.end
                ? Range{address, end}
                : Range{std::min(code_.begin, address), std::max(code_.end, end)};
}

void Board::learnCode() {
    const std::uint32_t end = std::min(code_.end + kItBlockReach, kFlash.end);
    std::vector<std::uint8_t> bytes(end - code_.begin);
    emulator_.read(code_.begin, bytes.data(), bytes.size());
    codeMap_.learn(code_.begin, bytes);
}

void Board::installHooks() {
    emulator_.addHook(UC_HOOK_CODE, reinterpret_cast<void*>(&Board::onCode), this);
    emulator_.addHook(UC_HOOK_INTR, reinterpret_cast<void*>(&Board::onInterrupt), this);
    emulator_.addHook(UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Board::onInvalidMemory), this);
    emulator_.addHook(UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&Board::onInvalidInstruction),
                      this);
    emulator_.addHook(UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Board::onRamWrite), this,
                      kRam.begin, kRam.end - 1);
}

void Board::reset() {
    cycles_ = 0;
    instructions_ = idleJumps_ = 0;
    error_.reset();
    stopReason_.reset();
    watchHit_.reset();
    timebase_.reset(clock_.mainClockHz());
    bus_.resetModels();
    exceptions_.reset();
    guard_.reset();

    const std::uint32_t stack = emulator_.read32(0);
    const std::uint32_t entry = emulator_.read32(4);
    std::vector<int> ids;
    std::vector<std::uint32_t> values;
    for (int reg = UC_ARM_REG_R0; reg <= UC_ARM_REG_R12; ++reg) {
        ids.push_back(reg);
        values.push_back(0);
    }
    for (int reg = UC_ARM_REG_S0; reg <= UC_ARM_REG_S31; ++reg) {
        ids.push_back(reg);
        values.push_back(0);
    }
    const std::array<std::pair<int, std::uint32_t>, 9> special = {{
        {UC_ARM_REG_CONTROL, 0},
        {UC_ARM_REG_PRIMASK, 0},
        {UC_ARM_REG_FAULTMASK, 0},
        {UC_ARM_REG_BASEPRI, 0},
        {UC_ARM_REG_FPSCR, 0},
        {UC_ARM_REG_LR, kResetLr},
        {UC_ARM_REG_SP, stack},
        {UC_ARM_REG_XPSR, kThumbState},
        {UC_ARM_REG_PC, entry | 1u},
    }};
    for (const auto& [reg, value] : special) {
        ids.push_back(reg);
        values.push_back(value);
    }
    emulator_.writeRegs(ids, values);
    context_ = {entry & ~1u, 0};
    if ((entry & 1u) == 0) {
        recordError(
            "the reset vector " + hex(entry) + " lacks the Thumb bit: the device would fault",
            entry);
    }
    for (const auto& driver : drivers_) driver->restart(0);
    hostWrites_.restart();
    pwm_.reset();
    bus_.log().clear();
}

StopReason Board::runUntilIdle(Cycles limit) {
    return run(cycles_ + limit, true, nullptr);
}

StopReason Board::runFor(Cycles cycles) {
    return run(cycles_ + cycles, false, nullptr);
}

StopReason Board::runForSeconds(double seconds) {
    return run(timebase_.cyclesAt(this->seconds() + seconds), false, nullptr);
}

StopReason Board::runUntil(const std::function<bool()>& condition, Cycles limit) {
    return run(cycles_ + limit, false, &condition);
}

StopReason Board::step() {
    stepping_ = true;
    stepStart_ = progress();
    const StopReason reason = run(kNever, false, nullptr);
    stepping_ = false;
    updateSlowPath();
    return reason;
}

Cycles Board::cyclesFor(double seconds) const {
    return static_cast<Cycles>(seconds * timebase_.hz() + 0.5);
}

std::uint32_t Board::pc() const {
    return emulator_.reg(UC_ARM_REG_PC);
}

std::uint64_t Board::progress() const {
    return instructions_ + exceptions_.entries() + exceptions_.tailChains() + exceptions_.returns();
}

StopReason Board::run(Cycles end, bool stopAtIdle, const std::function<bool()>* condition) {
    if (error_) return StopReason::Error;
    runEnd_ = end;
    stopAtIdle_ = stopAtIdle;
    condition_ = condition;
    stopReason_.reset();
    watchHit_.reset();
    const std::uint32_t start = pc();
    deadline_ = 0;  // service before the first instruction
    updateSlowPath();
    const uc_err err = emulator_.start(start);
    condition_ = nullptr;
    if (err != UC_ERR_OK && !error_) {
        recordError(std::string("the emulator stopped: ") + uc_strerror(err), pc());
    }
    if (error_) return StopReason::Error;
    if (!stopReason_) {
        recordError(
            "the core stopped on its own (wait-for-interrupt and wait-for-event are not "
            "modelled)",
            pc());
        return StopReason::Error;
    }
    return *stopReason_;
}

void Board::onCode(uc_engine* uc, std::uint64_t address, std::uint32_t, void* context) {
    auto& board = *static_cast<Board*>(context);
    const auto pc = static_cast<std::uint32_t>(address);
    board.context_.pc = pc;
    if (board.cycles_ >= board.deadline_ || board.slowPath_ || board.runFlagsAt(pc) != 0 ||
        board.haltRequested_.load(std::memory_order_relaxed)) {
        bool charge = false;
        guarded(
            uc, [&] { charge = board.beforeInstruction(pc); },
            [&](const std::string& message) { board.recordError(message, pc); });
        if (!charge) {
            // An exception entry has moved the PC; anything else stops before this instruction.
            if (board.stopReason_ && uc_emu_stop(uc) != UC_ERR_OK) {
                board.recordError("emulator: uc_emu_stop failed", pc);
            }
            return;
        }
    }
    board.context_.cycle = board.cycles_;
    ++board.cycles_;
    ++board.instructions_;
}

bool Board::beforeInstruction(std::uint32_t address) {
    const std::uint8_t flags = runFlagsAt(address);
    if (!systemControl_.fpuEnabled() && isFloatingPoint(address)) {
        guestError(
            "floating-point instruction while CPACR denies access to coprocessors 10 and 11 "
            "(the device would raise a usage fault)");
        return false;
    }
    // Inside an IT block the engine keeps the IT state to itself: an exception entry or a stop
    // there would resume the rest of the block unconditionally. Everything waits for its end.
    if ((flags & CodeMap::kInsideIt) != 0 && stopReason_ != StopReason::Error) return true;
    if (stopReason_) return false;
    if (haltRequested_.exchange(false, std::memory_order_relaxed)) {
        stop(StopReason::Halted);
        return false;
    }
    if (stepping_ && progress() != stepStart_) {
        stop(StopReason::Step);
        return false;
    }
    // As on the device, a breakpoint stops the core even at the first instruction of a run; a
    // debugger steps over one by taking it out for a step.
    if (std::find(breakpoints_.begin(), breakpoints_.end(), address) != breakpoints_.end()) {
        stop(StopReason::Breakpoint);
        return false;
    }
    if (cycles_ >= deadline_ && !service(address)) return false;
    if ((flags & CodeMap::kIdleLoop) == 0) return true;
    if (stopAtIdle_ && !exceptions_.active()) {
        stop(StopReason::Idle);
        return false;
    }
    // Spinning in place until the next event: jump there instead of running the loop. The loop
    // cannot change a mask, so a request held off by one waits for that event too.
    const Cycles next = std::min(scheduler_.nextEvent(), runEnd_);
    if (next == kNever) {
        stop(StopReason::Idle);  // and nothing will ever happen again
        return false;
    }
    if (cycles_ < next) {
        cycles_ = next;
        ++idleJumps_;
        return service(address);
    }
    return true;
}

bool Board::service(std::uint32_t address) {
    scheduler_.runUntil(cycles_);
    if (!stopReason_) {
        if (haltRequested_.exchange(false, std::memory_order_relaxed)) {
            stop(StopReason::Halted);
        } else if (cycles_ >= runEnd_) {
            stop(StopReason::TimeReached);
        } else if (condition_ != nullptr && (*condition_)()) {
            stop(StopReason::Predicate);
        }
    }
    if (stopReason_) return false;
    if (const std::optional<unsigned> irq = exceptions_.ready()) {
        cycles_ += exceptions_.enter(*irq, address);
        if (!stopReason_) deadline_ = deadline();
        return false;
    }
    deadline_ = deadline();
    return true;
}

Cycles Board::deadline() const {
    Cycles next = std::min(scheduler_.nextEvent(), runEnd_);
    // A request held off by PRIMASK or FAULTMASK: look again at every instruction, since the
    // engine does not report the instruction that clears the mask.
    if (!exceptions_.active() && nvic_.nextPending()) next = std::min(next, cycles_ + 1);
    return next;
}

void Board::onInterrupt(uc_engine* uc, std::uint32_t number, void* context) {
    auto& board = *static_cast<Board*>(context);
    guarded(
        uc,
        [&] {
            if (number == kEngineExceptionExit && board.exceptions_.active()) {
                board.exceptionExit();
                return;
            }
            board.guestError(engineException(number) + " (engine exception " +
                             std::to_string(number) + "); faults are not modelled");
        },
        [&](const std::string& message) { board.recordError(message, board.context_.pc); });
}

void Board::exceptionExit() {
    const std::uint32_t excReturn = emulator_.reg(UC_ARM_REG_PC) | 1u;
    scheduler_.runUntil(cycles_);  // requests raised up to now take part in tail-chaining
    cycles_ += exceptions_.exceptionReturn(excReturn);
    deadline_ = 0;  // look at the run's end, its condition and the masks before going on
}

bool Board::onInvalidInstruction(uc_engine*, void* context) {
    auto& board = *static_cast<Board*>(context);
    board.guestError(
        "undefined instruction: the device would raise a usage fault, and faults are "
        "not modelled");
    return false;  // the engine stops
}

bool Board::onInvalidMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                            std::int64_t value, void* context) {
    auto& board = *static_cast<Board*>(context);
    Access access{static_cast<std::uint32_t>(address),
                  static_cast<unsigned>(size) * 8,
                  type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT,
                  static_cast<std::uint32_t>(value),
                  board.context_.pc,
                  board.context_.cycle};
    switch (type) {
        case UC_MEM_WRITE_PROT:
            board.guestError(access, "flash is not writable by stores");
            break;
        case UC_MEM_FETCH_UNMAPPED:
        case UC_MEM_FETCH_PROT:
            board.guestError("instruction fetch from " + hex(access.address) +
                             ", where no code can be");
            break;
        default:
            board.guestError(access, "nothing is mapped at this address");
            break;
    }
    return false;
}

void Board::onRamWrite(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value,
                       void* context) {
    auto& board = *static_cast<Board*>(context);
    const auto where = static_cast<std::uint32_t>(address);
    if (!board.guard_.write(where, static_cast<std::uint32_t>(size))) {
        const Access access{where,
                            static_cast<unsigned>(size) * 8,
                            true,
                            static_cast<std::uint32_t>(value),
                            board.context_.pc,
                            board.context_.cycle};
        board.guestError(access, "RAM outside the image's variables and its stack");
    }
}

void Board::onWatch(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                    std::int64_t value, void* context) {
    auto& board = *static_cast<Board*>(context);
    if (board.watchHit_) return;  // the first access of the instruction is the one reported
    const bool write = type == UC_MEM_WRITE;
    board.watchHit_ =
        WatchHit{static_cast<std::uint32_t>(address), static_cast<unsigned>(size), write,
                 write ? static_cast<std::uint32_t>(value) : 0, board.context_.pc};
    board.stop(StopReason::Watchpoint);
}

bool Board::isFloatingPoint(std::uint32_t address) const {
    if (kFlash.contains(address)) return (codeMap_.flagsAt(address) & CodeMap::kFloatingPoint) != 0;
    // Code in RAM is decoded where it runs: it may have changed since it last ran.
    std::uint8_t bytes[4] = {};
    const std::uint32_t size = std::min<std::uint32_t>(sizeof bytes, kRam.end - address);
    emulator_.read(address, bytes, size);
    const std::optional<Instruction> instruction = decoder_.decode({bytes, size}, address);
    return instruction && instruction->floatingPoint();
}

void Board::stop(StopReason reason) {
    if (!stopReason_) stopReason_ = reason;
    deadline_ = 0;  // the next instruction's hook stops the engine
}

void Board::updateSlowPath() {
    slowPath_ = stepping_ || !breakpoints_.empty() || !systemControl_.fpuEnabled();
}

void Board::afterGuestAccess(const Access& access) {
    // A write may have moved a timer's next event or enabled the FPU; a write or a clear-on-read
    // may have raised or dropped a request. Service before the next instruction then.
    if (nvic_.takeChanged() || access.write) {
        deadline_ = 0;
        updateSlowPath();
    }
}

void Board::guestError(const Access& access, const std::string& reason) {
    std::string text = reason + ": " + describe(access);
    const std::string name = bus_.registerName(access.address);
    if (!name.empty()) text += " (" + name + ")";
    recordError(text + " at PC " + hex(access.pc) + ", cycle " + std::to_string(access.cycle),
                access.pc);
}

void Board::guestError(const std::string& message) {
    recordError(message + " at PC " + hex(context_.pc) + ", cycle " + std::to_string(cycles_),
                context_.pc);
}

void Board::recordError(std::string message, std::uint32_t pc) {
    if (!error_) error_ = GuestError{std::move(message), pc, cycles_};
    stop(StopReason::Error);
}

}  // namespace board
