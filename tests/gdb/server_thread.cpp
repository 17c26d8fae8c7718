/*
 * Serves one session after another on a background thread and lets the test thread wait for the
 * results. serve records each end under the mutex and signals changed_; waitForEnds and
 * stopAndJoin sleep on that signal with a time limit. A Stopped session ends the loop and sets
 * finished_ instead of being recorded.
 */
#include "server_thread.hpp"

#include <chrono>
#include <stdexcept>

namespace debuglink::testing {
namespace {

constexpr auto kSafetyLimit = std::chrono::seconds(30);

}  // namespace

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

ServerThread::ServerThread(Target& target)
    : server_(0), thread_([this, &target] { serve(target); }) {}

ServerThread::~ServerThread() {
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

void ServerThread::serve(Target& target) {
    while (true) {
        const SessionEnd end = server_.serveOne(target);
        std::lock_guard lock(mutex_);
        if (end == SessionEnd::Stopped) {
            finished_ = true;
            changed_.notify_all();
            return;
        }
        ends_.push_back(end);
        changed_.notify_all();
    }
}

std::vector<SessionEnd> ServerThread::waitForEnds(std::size_t count) {
    std::unique_lock lock(mutex_);
    // finished_ also ends the wait, so the list returned can be shorter than count.
    if (!changed_.wait_for(lock, kSafetyLimit,
                           [&] { return ends_.size() >= count || finished_; })) {
        throw std::runtime_error("sessions did not end within the safety limit");
    }
    return ends_;
}

bool ServerThread::stopAndJoin() {
    server_.stop();
    std::unique_lock lock(mutex_);
    const bool finished = changed_.wait_for(lock, kSafetyLimit, [&] { return finished_; });
    lock.unlock();
    // Joins only a thread known to be finishing; joining a stuck one would hang the test instead
    // of returning false.
    if (finished) thread_.join();
    return finished;
}

}  // namespace debuglink::testing
