#include "board/run/Breakpoints.h"

#include <algorithm>
#include <string>

#include "board/run/StopLatch.h"

namespace board {

void Breakpoints::add(std::uint32_t address) {
    if (std::find(breakpoints_.begin(), breakpoints_.end(), address) == breakpoints_.end()) {
        breakpoints_.push_back(address);
    }
}

void Breakpoints::remove(std::uint32_t address) {
    std::erase(breakpoints_, address);
}

bool Breakpoints::at(std::uint32_t pc) const {
    return std::any_of(breakpoints_.begin(), breakpoints_.end(),
                       [pc](std::uint32_t address) { return (address & ~1u) == pc; });
}

int Breakpoints::addWatchpoint(std::uint32_t address, std::uint32_t size, WatchKind kind) {
    if (size == 0) throw BoardError("a watchpoint needs at least one byte");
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
    watchpoints_.push_back({nextWatchId_, hook});
    return nextWatchId_++;
}

void Breakpoints::removeWatchpoint(int id) {
    auto where = std::find_if(watchpoints_.begin(), watchpoints_.end(),
                              [id](const Watchpoint& w) { return w.id == id; });
    if (where == watchpoints_.end()) throw BoardError("no watchpoint " + std::to_string(id));
    emulator_.removeHook(where->hook);
    watchpoints_.erase(where);
}

void Breakpoints::onWatch(const MemoryEvent& event) {
    if (watchHit_) return;  // the first access of the instruction is the one reported
    const bool write = event.type == UC_MEM_WRITE;
    watchHit_ = WatchHit{event.address, event.size, write, write ? event.value : 0, context_.pc};
    latch_.stop(StopReason::Watchpoint);
}

}  // namespace board
