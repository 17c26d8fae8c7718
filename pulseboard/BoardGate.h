// Hands the board between the thread that runs it and a debugger's thread. The board is not
// thread-safe, so each side has it to itself: the runner for one slice of simulated time, the
// debugger for one access. An access waits at most for the slice in progress, and the runner
// lets every waiting access in before it takes the next slice, so a board that runs flat out
// never starves the debugger. Simulated time does not move during an access: it costs the core
// nothing, as a debug port's accesses cost a device's core nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace pulseboard {

class BoardGate {
  public:
    // Runs `access` with the board to the caller; returns what it returns.
    template <class Access>
    decltype(auto) asDebugger(Access&& access) {
        waiting_.fetch_add(1);
        std::unique_lock lock(mutex_);
        waiting_.fetch_sub(1);
        // Declared after the lock, so it wakes the runner while the lock is still held.
        const Wake wake{debuggerDone_};
        return access();
    }

    // Waits until no debugger access is waiting, then runs `slice` with the board to the caller.
    template <class Slice>
    decltype(auto) asRunner(Slice&& slice) {
        std::unique_lock lock(mutex_);
        debuggerDone_.wait(lock, [this] { return waiting_.load() == 0; });
        return slice();
    }

  private:
    struct Wake {
        std::condition_variable& done;
        ~Wake() { done.notify_all(); }
    };

    std::mutex mutex_;
    std::condition_variable debuggerDone_;
    std::atomic<int> waiting_{0};
};

}  // namespace pulseboard
