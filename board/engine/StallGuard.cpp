#include "board/engine/StallGuard.h"

#include <utility>

namespace board {
namespace {
// Two looks per limit: a run is stopped after a whole interval without progress, however the
// run's start falls between two looks.
constexpr auto kLookEvery = StallGuard::kStallLimit / 2;
}  // namespace

StallGuard::StallGuard(std::function<void()> stopEngine)
    : stopEngine_(std::move(stopEngine)), thread_([this] { watch(); }) {}

StallGuard::~StallGuard() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StallGuard::runStarted() {
    {
        const std::lock_guard lock(mutex_);
        ++run_;
        running_ = true;
        stalled_ = false;
    }
    changed_.notify_all();
}

bool StallGuard::runEnded() {
    bool stalled = false;
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
        stalled = stalled_;
    }
    changed_.notify_all();
    return stalled;
}

void StallGuard::watch() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
        changed_.wait(lock, [this] { return closing_ || running_; });
        const std::uint64_t run = run_;
        std::uint64_t seen = progress_.load(std::memory_order_relaxed);
        int stillLooks = 0;
        auto over = [&] { return closing_ || !running_ || run_ != run; };
        while (!changed_.wait_for(lock, kLookEvery, over)) {
            const std::uint64_t now = progress_.load(std::memory_order_relaxed);
            stillLooks = now == seen ? stillLooks + 1 : 0;
            seen = now;
            if (stillLooks < 2) continue;
            // Still under the lock: the run cannot end, and a new one cannot start, meanwhile.
            stalled_ = true;
            stopEngine_();
            break;
        }
        // Wait for this run to end before watching the next.
        changed_.wait(lock, over);
    }
}

}  // namespace board
