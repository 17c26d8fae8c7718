// Runs a Server on a free port in a thread of its own, serving client after client until the
// test ends, and records how each session ended.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "debuglink/server.hpp"

namespace debuglink::testing {

// Polls `condition` until it holds or the safety limit passes; whether it came to hold.
bool eventually(const std::function<bool()>& condition);

class ServerThread {
  public:
    explicit ServerThread(Target& target);
    ~ServerThread();  // stops the server and joins its thread
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    std::uint16_t port() const { return server_.port(); }

    // Waits (within a safety limit) until `count` sessions have ended; their ends, in order.
    std::vector<SessionEnd> waitForEnds(std::size_t count);

    // Stops the server and waits for its thread, which must come back within the safety limit.
    // True when it did.
    bool stopAndJoin();

  private:
    void serve(Target& target);

    Server server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SessionEnd> ends_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace debuglink::testing
