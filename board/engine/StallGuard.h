// Bounds the engine's runs in wall-clock time where nothing else can: an engine that makes no
// progress (it faults on fetching an instruction and retries it, say) never calls a hook, so no
// hook can stop it. A thread of its own watches each run and stops the engine when no
// instruction has begun for a while. A run that makes progress is never stopped, so simulated
// time stays independent of the wall clock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace board {

class StallGuard {
  public:
    // How long a run may go without beginning an instruction before it is stopped.
    static constexpr auto kStallLimit = std::chrono::milliseconds(300);

    // `stopEngine` is called from the guard's thread, with a run in progress, to end it.
    explicit StallGuard(std::function<void()> stopEngine);
    ~StallGuard();
    StallGuard(const StallGuard&) = delete;
    StallGuard& operator=(const StallGuard&) = delete;

    // Around each run of the engine, from the thread that runs it; runEnded() tells whether the
    // guard stopped it.
    void runStarted();
    bool runEnded();
    // From the engine's thread before every instruction; cheap (no atomic read-modify-write).
    void progressed() {
        progress_.store(progress_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

  private:
    void watch();

    std::function<void()> stopEngine_;
    std::atomic<std::uint64_t> progress_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t run_ = 0;  // the run in progress, counted; 0 before the first
    bool running_ = false;
    bool stalled_ = false;
    bool closing_ = false;
    std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace board
