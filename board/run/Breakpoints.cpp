#include "board/run/Breakpoints.h"

#include <algorithm>
#include <string>

#include "board/run/EngineReports.h"
#include "board/run/StopLatch.h"

namespace board {

void Breakpoints::add(std::uint32_t address) {
    if (std::find(breakpoints_.begin(), breakpoints_.end(), address) == breakpoints_.end()) {
        breakpoints_.push_back(address);
    }
    mark();
}

void Breakpoints::remove(std::uint32_t address) {
    std::erase(breakpoints_, address);
    mark();
}

void Breakpoints::mark() {
    std::fill(flashMarks_.begin(), flashMarks_.end(), std::uint8_t{0});
    outsideFlash_ = 0;
    for (const std::uint32_t address : breakpoints_) {
        const std::uint32_t pc = address & ~1u;
        if (flash_.contains(pc)) {
            flashMarks_[(pc - flash_.begin) >> 1] = 1;
        } else {
            ++outsideFlash_;
        }
    }
}

bool Breakpoints::at(std::uint32_t pc) const {
    return std::any_of(breakpoints_.begin(), breakpoints_.end(),
                       [pc](std::uint32_t address) { return (address & ~1u) == pc; });
}

int Breakpoints::addWatchpoint(std::uint32_t address, std::uint32_t size, WatchKind kind) {
    if (size == 0) throw BoardError("a watchpoint needs at least one byte");
    if (kind == WatchKind::Write && reports_ != nullptr && ram_.contains(address, size)) {
        watchpoints_.push_back({nextWatchId_, 0, {address, address + size}});
        updateRamWatch();
        return nextWatchId_++;
    }
    AccessHook accesses = AccessHook::Write;
    switch (kind) {
        case WatchKind::Write:
            accesses = AccessHook::Write;
            break;
        case WatchKind::Read:
            accesses = AccessHook::Read;
            break;
        case WatchKind::Access:
            accesses = AccessHook::ReadWrite;
            break;
    }
    const std::uint32_t last = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{address} + size - 1, 0xFFFFFFFFu));
    const uc_hook hook =
        emulator_.hookAccess<&Breakpoints::onWatch>(accesses, *this, address, last);
    watchpoints_.push_back({nextWatchId_, hook, {}});
    return nextWatchId_++;
}

void Breakpoints::removeWatchpoint(int id) {
    auto where = std::find_if(watchpoints_.begin(), watchpoints_.end(),
                              [id](const Watchpoint& w) { return w.id == id; });
    if (where == watchpoints_.end()) throw BoardError("no watchpoint " + std::to_string(id));
    const bool served = where->hook == 0;
    if (!served) emulator_.removeHook(where->hook);
    watchpoints_.erase(where);
    if (served) updateRamWatch();
}

void Breakpoints::updateRamWatch() {
    std::vector<Range> ranges;
    for (const Watchpoint& watch : watchpoints_) {
        if (watch.hook == 0) ranges.push_back(watch.ramWrites);
    }
    reports_->watchWrites(std::move(ranges),
                          [this](const MemoryEvent& event) { hit(event, true); });
}

void Breakpoints::onWatch(const MemoryEvent& event) {
    hit(event, event.type == UC_MEM_WRITE);
}

void Breakpoints::hit(const MemoryEvent& event, bool write) {
    if (watchHit_) return;  // the first access of the instruction is the one reported
    watchHit_ = WatchHit{event.address, event.size, write, write ? event.value : 0, context_.pc};
    latch_.stop(StopReason::Watchpoint);
}

}  // namespace board
