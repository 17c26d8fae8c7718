#include "pulseboard/BoardTarget.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "debuglink/registers.hpp"

namespace pulseboard {

using debuglink::MemoryResult;
using debuglink::PointKind;
using debuglink::PointResult;
using debuglink::StopEvent;
using debuglink::StopReason;
namespace reg = debuglink::reg;

namespace {

using board::CoreRegister;

constexpr unsigned kFirstSystemRegister = reg::kMsp;
// A paced board's wait while it is ahead of the clock: short, so an interrupt stays prompt.
constexpr std::chrono::milliseconds kPacedNap{1};

CoreRegister coreRegister(unsigned number) {
    return static_cast<CoreRegister>(static_cast<int>(CoreRegister::R0) + static_cast<int>(number));
}

// The single-precision pair behind a double register: dN is s(2N+1):s(2N).
CoreRegister lowHalfOf(unsigned doubleNumber) {
    return static_cast<CoreRegister>(static_cast<int>(CoreRegister::S0) +
                                     2 * static_cast<int>(doubleNumber - reg::kD0));
}

CoreRegister nextOf(CoreRegister r) {
    return static_cast<CoreRegister>(static_cast<int>(r) + 1);
}

// Every register but the double ones maps to one board register.
std::optional<CoreRegister> singleRegister(unsigned number) {
    if (number <= reg::kXpsr) return coreRegister(number);  // r0-r12, sp, lr, pc, xpsr in order
    if (number == reg::kFpscr) return CoreRegister::FPSCR;
    if (number >= kFirstSystemRegister && number <= reg::kControl) {
        return static_cast<CoreRegister>(static_cast<int>(CoreRegister::MSP) +
                                         static_cast<int>(number - kFirstSystemRegister));
    }
    return std::nullopt;
}

bool isDouble(unsigned number) {
    return number >= reg::kD0 && number <= reg::kD15;
}

board::WatchKind boardWatchKind(PointKind kind) {
    switch (kind) {
        case PointKind::ReadWatch:
            return board::WatchKind::Read;
        case PointKind::AccessWatch:
            return board::WatchKind::Access;
        default:
            return board::WatchKind::Write;
    }
}

bool isBreak(PointKind kind) {
    return kind == PointKind::SoftwareBreak || kind == PointKind::HardwareBreak;
}

std::string format(const char* pattern, auto... values) {
    char line[160];
    const int length = std::snprintf(line, sizeof line, pattern, values...);
    return length < 0 ? std::string() : std::string(line);
}

}  // namespace

std::optional<std::uint64_t> BoardTarget::readRegister(unsigned number) {
    if (isDouble(number)) {
        const CoreRegister low = lowHalfOf(number);
        return std::uint64_t{board_.readRegister(low)} |
               std::uint64_t{board_.readRegister(nextOf(low))} << 32;
    }
    const auto single = singleRegister(number);
    if (!single) return std::nullopt;
    return board_.readRegister(*single);
}

bool BoardTarget::writeRegister(unsigned number, std::uint64_t value) try {
    if (isDouble(number)) {
        const CoreRegister low = lowHalfOf(number);
        board_.writeRegister(low, static_cast<std::uint32_t>(value));
        board_.writeRegister(nextOf(low), static_cast<std::uint32_t>(value >> 32));
        return true;
    }
    const auto single = singleRegister(number);
    if (!single) return false;
    board_.writeRegister(*single, static_cast<std::uint32_t>(value));
    return true;
} catch (const board::BoardError&) {
    return false;  // a PC the core cannot run from
}

// The board's refusal names the access and the reason; the client's user sees it.
MemoryResult BoardTarget::readMemory(std::uint32_t address, std::span<std::uint8_t> out) {
    try {
        const std::vector<std::uint8_t> bytes = board_.readMemory(address, out.size());
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return MemoryResult::ok();
    } catch (const board::BoardError& error) {
        return MemoryResult::refused(error.what());
    }
}

MemoryResult BoardTarget::writeMemory(std::uint32_t address, std::span<const std::uint8_t> data) {
    try {
        board_.writeMemory(address, data);
        return MemoryResult::ok();
    } catch (const board::BoardError& error) {
        return MemoryResult::refused(error.what());
    }
}

StopEvent BoardTarget::step() {
    const board::StopReason reason = board_.step();
    if (auto event = eventFor(reason)) return *event;
    return {};  // the step finished
}

std::optional<StopEvent> BoardTarget::resume() {
    if (!paced_) return eventFor(board_.runFor(kSliceCycles));
    const board::Cycles slice = pacedSlice();
    if (slice == 0) {
        // Ahead of the clock: a short nap, and the server looks for the client's interrupt.
        std::this_thread::sleep_for(kPacedNap);
        lastSlice_ = WallPace::Clock::now();
        return std::nullopt;
    }
    const std::optional<StopEvent> event = eventFor(board_.runFor(slice));
    lastSlice_ = WallPace::Clock::now();
    return event;
}

board::Cycles BoardTarget::pacedSlice() {
    if (!pace_ || WallPace::Clock::now() - lastSlice_ > kHeldAfter) pace_.emplace(board_.seconds());
    const double now = board_.seconds();
    const double due = pace_->target(now);
    if (due <= now) return 0;
    return std::min(kSliceCycles, board_.cyclesFor(due - now));
}

std::string BoardTarget::resetLine(const board::ResetEvent& reset) const {
    return format("board: reset by %s at cycle %llu (%.6f s)\n", board::toString(reset.cause),
                  static_cast<unsigned long long>(reset.cycle), board_.secondsAt(reset.cycle));
}

std::string BoardTarget::faultLine(const board::FaultReport& fault) const {
    return "board: the core entered " + fault.handler + " at cycle " + std::to_string(fault.cycle) +
           ": " + fault.fault.cause + "\n";
}

std::string BoardTarget::consoleOutput() {
    std::string text;
    const std::vector<board::ResetEvent>& resets = board_.resets();
    for (; toldResets_ < resets.size(); ++toldResets_) text += resetLine(resets[toldResets_]);
    const std::optional<board::FaultReport> fault = board_.fault();
    if (fault && fault->taken && toldFault_ != fault->cycle) {
        toldFault_ = fault->cycle;
        text += faultLine(*fault);
    }
    return text;
}

std::optional<StopEvent> BoardTarget::eventFor(board::StopReason reason) const {
    switch (reason) {
        case board::StopReason::TimeReached:  // the slice is over; the core runs on
        case board::StopReason::Idle:         // spinning with nothing due: still running
        case board::StopReason::Predicate:
            return std::nullopt;
        case board::StopReason::Step:
            return StopEvent{};
        case board::StopReason::Breakpoint:
            return StopEvent::because(breakReasonAt(board_.pc()));
        case board::StopReason::Watchpoint:
            return watchEvent();
        case board::StopReason::Halted:
            return StopEvent::because(StopReason::Interrupted);
        case board::StopReason::Fault:
            // Asked for with --stop-at-fault: the core halts in the handler's first instruction,
            // as a probe's vector catch would halt it, and can go on from there.
            return faultEvent();
        case board::StopReason::Error:
        case board::StopReason::Exited:  // only `run` serves semihosting calls
            break;
    }
    StopEvent fault = StopEvent::because(StopReason::Fault);
    fault.message = "board: " + (board_.error() ? board_.error()->message : std::string("stopped"));
    return fault;
}

StopEvent BoardTarget::faultEvent() const {
    StopEvent event;
    if (const std::optional<board::FaultReport> fault = board_.fault()) {
        toldFault_ = fault->cycle;  // told with the stop
        event.message = faultLine(*fault);
        event.message.pop_back();  // the stop's line gets its own line end
    }
    return event;
}

StopReason BoardTarget::breakReasonAt(std::uint32_t pc) const {
    // The client may have given the address with the Thumb bit set.
    const bool software = std::any_of(breakpoints_.begin(), breakpoints_.end(), [pc](auto& point) {
        return point.second == PointKind::SoftwareBreak && (point.first & ~1u) == pc;
    });
    return software ? StopReason::SoftwareBreak : StopReason::HardwareBreak;
}

StopEvent BoardTarget::watchEvent() const {
    StopEvent event = StopEvent::because(StopReason::Watch);
    const auto& hit = board_.lastWatchHit();
    if (!hit) return event;
    for (const auto& [watch, id] : watches_) {
        const bool kindFires = watch.kind == PointKind::AccessWatch ||
                               (watch.kind == PointKind::WriteWatch) == hit->write;
        const std::uint64_t hitEnd = std::uint64_t{hit->address} + hit->size;
        if (!kindFires || hitEnd <= watch.address ||
            hit->address >= std::uint64_t{watch.address} + watch.length) {
            continue;
        }
        event.watchKind = watch.kind;
        // An access may start below the watched range (a word store over a watched byte); the
        // client looks for the address inside the range.
        event.dataAddress = std::max(hit->address, watch.address);
        return event;
    }
    event.dataAddress = hit->address;
    return event;
}

unsigned BoardTarget::breakpointsOf(PointKind kind) const {
    unsigned count = 0;
    for (const auto& point : breakpoints_) count += point.second == kind ? 1 : 0;
    return count;
}

PointResult BoardTarget::insertPoint(PointKind kind, std::uint32_t address, std::uint32_t length) {
    if (isBreak(kind)) {
        if (kind == PointKind::HardwareBreak && breakpointsOf(kind) >= kHardwareBreakpoints) {
            return PointResult::NoResources;
        }
        breakpoints_.insert({address, kind});
        board_.addBreakpoint(address);
        return PointResult::Done;
    }
    if (watches_.size() >= kWatchpoints) return PointResult::NoResources;
    watches_[{kind, address, length}] = board_.addWatchpoint(address, length, boardWatchKind(kind));
    return PointResult::Done;
}

bool BoardTarget::removePoint(PointKind kind, std::uint32_t address, std::uint32_t length) {
    if (isBreak(kind)) {
        if (breakpoints_.erase({address, kind}) == 0) return false;
        const PointKind other =
            kind == PointKind::SoftwareBreak ? PointKind::HardwareBreak : PointKind::SoftwareBreak;
        if (!breakpoints_.contains({address, other})) board_.removeBreakpoint(address);
        return true;
    }
    const auto where = watches_.find({kind, address, length});
    if (where == watches_.end()) return false;
    board_.removeWatchpoint(where->second);
    watches_.erase(where);
    return true;
}

void BoardTarget::reset() {
    board_.reset();
    toldResets_ = 0;
    toldFault_.reset();
    pace_.reset();
}

std::optional<std::string> BoardTarget::monitor(std::string_view command) {
    if (command == "help") {
        return "  time    the board's simulated time since reset\n"
               "  pwm     the PWM output's last period and duty\n";
    }
    if (command == "why") {
        std::string text;
        for (const board::ResetEvent& reset : board_.resets()) text += resetLine(reset);
        if (text.empty()) text = "board: no reset since power-up or the last monitor reset\n";
        const std::optional<board::FaultReport> fault = board_.fault();
        text += fault && fault->taken ? faultLine(*fault) : "board: no fault taken\n";
        return text;
    }
    if (command == "time") {
        return format("time: %llu cycles, %.9f s\n",
                      static_cast<unsigned long long>(board_.cycles()), board_.seconds());
    }
    if (command == "pwm") {
        const board::PwmMeasurement pwm = board_.pwm();
        if (pwm.period == 0)
            return format("pwm: no full period yet, output %s\n", pwm.level ? "high" : "low");
        return format("pwm: period %llu cycles, high %llu cycles, duty %.6f\n",
                      static_cast<unsigned long long>(pwm.period),
                      static_cast<unsigned long long>(pwm.high), pwm.duty());
    }
    return std::nullopt;
}

}  // namespace pulseboard
