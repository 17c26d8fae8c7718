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

SignalStop::SignalStop() {
    receivedSignal.store(0);
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    // The second Ctrl-C of an impatient user ends the process.
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    if (sigemptyset(&action.sa_mask) != 0 || sigaction(SIGINT, &action, &previousInt_) != 0 ||
        sigaction(SIGTERM, &action, &previousTerm_) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigaction for the run");
    }
}

SignalStop::~SignalStop() {
    // Restoring handlers that were in place a moment ago cannot fail for these signals.
    (void)sigaction(SIGINT, &previousInt_, nullptr);
    (void)sigaction(SIGTERM, &previousTerm_, nullptr);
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
