#include "pulseboard/SignalStop.h"

#include <cerrno>
#include <system_error>

namespace pulseboard {
namespace {

std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void noteStopSignal(int signal) {
    receivedSignal.store(signal);
}

}  // namespace

void installStopHandlers(void (*handler)(int), int flags, const char* what,
                         PreviousStopHandlers& previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    if (sigemptyset(&action.sa_mask) != 0 || sigaction(SIGINT, &action, &previous.interrupt) != 0 ||
        sigaction(SIGTERM, &action, &previous.terminate) != 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
}

void restoreStopHandlers(const PreviousStopHandlers& previous) {
    // Restoring handlers that were in place a moment ago cannot fail for these signals.
    (void)sigaction(SIGINT, &previous.interrupt, nullptr);
    (void)sigaction(SIGTERM, &previous.terminate, nullptr);
}

SignalStop::SignalStop() {
    receivedSignal.store(0);
    // The second Ctrl-C of an impatient user ends the process.
    installStopHandlers(noteStopSignal, static_cast<int>(SA_RESETHAND), "sigaction for the run",
                        previous_);
}

SignalStop::~SignalStop() {
    restoreStopHandlers(previous_);
}

const std::atomic<int>& SignalStop::received() {
    return receivedSignal;
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
}

}  // namespace pulseboard
