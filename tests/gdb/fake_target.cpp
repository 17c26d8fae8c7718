/*
 * Imitates a small processor in memory: two regions of bytes, a register array and a loop of
 * two-byte instructions of which only a few addresses do something. step() and resume() both
 * advance it through execute(), which moves the PC, counts the instruction and reports a fault or
 * a watch hit. Breakpoints are looked at in resume() alone. The inserted points sit in one set
 * that resume() and watchHit() search.
 */
#include "fake_target.hpp"

#include <cstring>
#include <string>

#include "debuglink/hex.hpp"
#include "debuglink/registers.hpp"

namespace debuglink::testing {
namespace {

constexpr std::uint64_t kInitialSp = 0x20001000;
constexpr std::uint64_t kThumbState = 0x01000000;

bool isWatch(PointKind kind) {
    return kind != PointKind::SoftwareBreak && kind != PointKind::HardwareBreak;
}

MemoryResult outside(const char* verb, std::uint32_t address, std::size_t size) {
    std::string text = "cannot ";
    text += verb;
    text += " " + std::to_string(size) + (size == 1 ? " byte at 0x" : " bytes at 0x");
    text += formatHexNumber(address, 8);
    text += ": outside the stand-in's flash and RAM";
    return MemoryResult::refused(std::move(text));
}

}  // namespace

FakeTarget::FakeTarget() : flash_(kRegionSize), ram_(kRegionSize) {
    reset();
}

// Flash, the inserted points and the count of executed instructions survive a reset; registers and
// RAM do not. SP and MSP start out equal.
void FakeTarget::reset() {
    registers_.fill(0);
    registers_[reg::kPc] = kLoopStart;
    registers_[reg::kSp] = kInitialSp;
    registers_[reg::kMsp] = kInitialSp;
    registers_[reg::kXpsr] = kThumbState;
    std::fill(ram_.begin(), ram_.end(), std::uint8_t{0});
}

std::optional<std::uint64_t> FakeTarget::readRegister(unsigned number) {
    if (number >= registers_.size()) return std::nullopt;
    return registers_[number];
}

bool FakeTarget::writeRegister(unsigned number, std::uint64_t value) {
    if (number >= registers_.size()) return false;
    // Cuts the value to 32 bits for a four-byte register, so a later read returns no more than the
    // register can hold.
    registers_[number] = registerBytes(number) == 4 ? value & 0xFFFFFFFFu : value;
    return true;
}

// Returns null unless the whole range lies in one region. The sum is taken in 64 bits: in 32 bits,
// 0xfffffffe + 4 would wrap to 2 and pass the upper check.
std::uint8_t* FakeTarget::locate(std::uint32_t address, std::uint32_t length) {
    auto inside = [&](std::uint32_t base) {
        return address >= base &&
               std::uint64_t{address} + length <= std::uint64_t{base} + kRegionSize;
    };
    if (inside(kFlashBase)) return flash_.data() + (address - kFlashBase);
    if (inside(kRamBase)) return ram_.data() + (address - kRamBase);
    return nullptr;
}

MemoryResult FakeTarget::readMemory(std::uint32_t address, std::span<std::uint8_t> out) {
    const std::uint8_t* at = locate(address, static_cast<std::uint32_t>(out.size()));
    if (at == nullptr) return outside("read", address, out.size());
    std::memcpy(out.data(), at, out.size());
    return MemoryResult::ok();
}

MemoryResult FakeTarget::writeMemory(std::uint32_t address, std::span<const std::uint8_t> data) {
    std::uint8_t* at = locate(address, static_cast<std::uint32_t>(data.size()));
    if (at == nullptr) return outside("write", address, data.size());
    std::memcpy(at, data.data(), data.size());
    return MemoryResult::ok();
}

std::optional<StopEvent> FakeTarget::execute() {
    const auto pc = static_cast<std::uint32_t>(registers_[reg::kPc]);
    // Returns before the PC and the count change, so the stop shows the address that faulted.
    if (pc == kFaultPc) {
        return StopEvent{StopReason::Fault, PointKind::WriteWatch, 0,
                         "guest error: fetch from 0x200 with nothing there"};
    }
    std::optional<StopEvent> hit;
    if (pc == kReadPc) hit = watchHit(kInputAddress, false);
    if (pc == kWritePc) {
        std::uint32_t counter = 0;
        std::memcpy(&counter, locate(kCounterAddress, 4), 4);
        ++counter;
        std::memcpy(locate(kCounterAddress, 4), &counter, 4);
        hit = watchHit(kCounterAddress, true);
    }
    const std::uint32_t next = pc + 2;
    // Goes back to kLoopStart once the next address reaches kLoopEnd. A PC below the loop just
    // moves on by two.
    registers_[reg::kPc] = (pc >= kLoopStart && next >= kLoopEnd) ? kLoopStart : next;
    ++executed_;
    return hit;
}

// An access watch fires on reads and writes, the others on their own direction only. The event
// carries the start of the watched range, not the address accessed: a watch of 4 bytes at A hit at
// A + 2 reports A.
std::optional<StopEvent> FakeTarget::watchHit(std::uint32_t address, bool write) const {
    for (const Point& p : points_) {
        if (!isWatch(p.kind) || address < p.address || address >= p.address + p.length) continue;
        const bool fires =
            p.kind == PointKind::AccessWatch ||
            (write ? p.kind == PointKind::WriteWatch : p.kind == PointKind::ReadWatch);
        if (fires) return StopEvent{StopReason::Watch, p.kind, p.address, {}};
    }
    return std::nullopt;
}

StopEvent FakeTarget::step() {
    if (auto hit = execute()) return *hit;
    return {};
}

std::optional<StopEvent> FakeTarget::resume() {
    ++resumeCalls_;
    for (std::uint32_t k = 0; k < kSliceInstructions; ++k) {
        const auto pc = static_cast<std::uint32_t>(registers_[reg::kPc]);
        // Breakpoints are checked before the instruction runs, so the PC stays on the breakpoint
        // and another resume() stops there again at once. A client gets past it with step(). A
        // watch hit comes after execute(), when the PC has already moved on.
        for (const Point& p : points_) {
            if (isWatch(p.kind) || p.address != pc) continue;
            return StopEvent{p.kind == PointKind::SoftwareBreak ? StopReason::SoftwareBreak
                                                                : StopReason::HardwareBreak,
                             PointKind::WriteWatch,
                             0,
                             {}};
        }
        if (auto hit = execute()) return hit;
    }
    // Nothing stopped the loop within this slice; the caller has to call again to keep it running.
    return std::nullopt;
}

unsigned FakeTarget::countOf(bool watch) const {
    unsigned n = 0;
    for (const Point& p : points_) {
        // Software breakpoints use no comparator and are left out of both counts.
        if (isWatch(p.kind) == watch && p.kind != PointKind::SoftwareBreak) ++n;
    }
    return n;
}

// The limit is checked before the set is searched, so a repeated hardware point is refused while
// all are taken; the caller has to deal with repeats. Below the limit a repeat changes nothing.
PointResult FakeTarget::insertPoint(PointKind kind, std::uint32_t address, std::uint32_t length) {
    if (kind == PointKind::HardwareBreak && countOf(false) >= kHardwareBreakpoints) {
        return PointResult::NoResources;
    }
    if (isWatch(kind) && countOf(true) >= kWatchpoints) return PointResult::NoResources;
    points_.insert({kind, address, length});
    insertedCount_ = points_.size();
    return PointResult::Done;
}

bool FakeTarget::removePoint(PointKind kind, std::uint32_t address, std::uint32_t length) {
    const bool removed = points_.erase({kind, address, length}) != 0;
    insertedCount_ = points_.size();
    return removed;
}

std::optional<std::string> FakeTarget::monitor(std::string_view command) {
    if (command == "executed") return std::to_string(executed_.load()) + "\n";
    return std::nullopt;
}

}  // namespace debuglink::testing
