// SIGINT and SIGTERM as a request to end a run cleanly, so that what it did is kept: while an
// object lives, the first of them is noted (which one) for the run to see between slices; a
// second one ends the process at once, as it would have ended without this.
#pragma once

#include <atomic>
#include <csignal>

namespace pulseboard {

class SignalStop {
  public:
    // Throws std::system_error when the handlers cannot be set.
    SignalStop();
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    // The signal received since construction; 0: none.
    static const std::atomic<int>& received();

  private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

// "SIGINT", "SIGTERM", or "a signal" for another.
const char* signalName(int signal);

// The exit status a shell gives a process ended by `signal`: 128 + its number.
constexpr int exitStatusFor(int signal) {
    return 128 + signal;
}

}  // namespace pulseboard
