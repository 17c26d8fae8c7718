// SIGINT and SIGTERM as a request to end a run cleanly, so that what it did is kept: while an
// object lives, the first of them is noted (which one) for the run to see between slices; a
// second one ends the process at once, as it would have ended without this.
#pragma once

#include <atomic>
#include <csignal>

namespace pulseboard {

// The SIGINT and SIGTERM handlers that were in place before installStopHandlers.
struct PreviousStopHandlers {
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

// Sets `handler` (with sa_flags `flags`) for SIGINT and SIGTERM, keeping the ones before in
// `previous`. Throws std::system_error naming `what` when they cannot be set.
void installStopHandlers(void (*handler)(int), int flags, const char* what,
                         PreviousStopHandlers& previous);
// Puts back the handlers installStopHandlers kept.
void restoreStopHandlers(const PreviousStopHandlers& previous);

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
    PreviousStopHandlers previous_;
};

// "SIGINT", "SIGTERM", or "a signal" for another.
const char* signalName(int signal);

// The exit status a shell gives a process ended by `signal`: 128 + its number.
constexpr int exitStatusFor(int signal) {
    return 128 + signal;
}

}  // namespace pulseboard
