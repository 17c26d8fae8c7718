#include "board/tools/GdbCommand.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "board/tools/BoardTarget.h"
#include "debuglink/server.hpp"

namespace pulseboard {

using debuglink::Server;
using debuglink::SessionEnd;

namespace {

// A signal handler is given no context, so its targets sit in globals. Being atomic, they can be
// read at whatever point the signal interrupts, and null means there is nothing to stop.
std::atomic<Server*> signalledServer{nullptr};
std::atomic<board::Board*> signalledBoard{nullptr};

extern "C" void stopOnSignal(int) {
    // The board first: a core that runs (a step, a slice, the run between clients) stops at its
    // next instruction, and the server then sees the stop.
    if (board::Board* board = signalledBoard.load()) board->requestHalt();
    if (Server* server = signalledServer.load()) server->stop();
}

// Routes SIGINT and SIGTERM to the server and the board while it serves, and restores what was
// there before.
class StopSignals {
  public:
    StopSignals(Server& server, board::Board& board) {
        // The pointers are stored before the handlers are installed, so a signal that arrives
        // right afterwards finds both targets.
        signalledBoard.store(&board);
        signalledServer.store(&server);
        // The flags stay zero, so SA_RESTART is off and a blocking system call that a signal
        // interrupts can return with EINTR instead of resuming.
        struct sigaction action {};
        action.sa_handler = stopOnSignal;
        if (sigemptyset(&action.sa_mask) != 0 || sigaction(SIGINT, &action, &previousInt_) != 0 ||
            sigaction(SIGTERM, &action, &previousTerm_) != 0) {
            throw std::system_error(errno, std::generic_category(), "sigaction for the GDB server");
        }
    }
    ~StopSignals() {
        // Restoring handlers that were in place a moment ago cannot fail for these signals.
        (void)sigaction(SIGINT, &previousInt_, nullptr);
        (void)sigaction(SIGTERM, &previousTerm_, nullptr);
        // Cleared after the old handlers are back, so a signal during the teardown still finds its
        // targets for as long as stopOnSignal is installed.
        signalledServer.store(nullptr);
        signalledBoard.store(nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

// A decimal port number, 0 to 65535.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    // Five digits cap the value at 99999, so the sum cannot overflow, and 65536 is left for the
    // range check below. Leading zeros count toward the length: 00080 is accepted, 000080 is not.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// While the board can run, looking for a client must not wait, or simulated time would stall
// between slices. After a board error there is nothing to run, and the longer wait keeps the loop
// from spinning.
constexpr auto kLookForClientEvery = std::chrono::milliseconds(0);
constexpr auto kWaitWhenBoardCannotRun = std::chrono::milliseconds(1000);

}  // namespace

BoardServingEnd serveBoard(board::Board& board, std::uint16_t port, std::FILE* out) {
    // Declared before the signal guard and so destroyed after it: the handlers no longer point at
    // the server when it goes.
    Server server(port);
    StopSignals signals(server, board);
    std::fprintf(out, "gdb: listening on 127.0.0.1:%u, waiting for a client\n", server.port());
    // Flushed at once, so that a program reading this through a pipe learns the port, which it
    // cannot know beforehand when it asked for port 0.
    std::fflush(out);
    BoardTarget target(board);
    while (true) {
        const SessionEnd end = server.serveOne(target);
        if (end == SessionEnd::Killed) return BoardServingEnd::Killed;
        if (end == SessionEnd::Stopped) return BoardServingEnd::Stopped;
        std::fprintf(out, "gdb: client %s; the board runs on until the next one attaches\n",
                     end == SessionEnd::Detached ? "detached" : "disconnected");
        std::fflush(out);
        // A real board runs while no debugger holds it; this one does, one slice at a time, and
        // at least one before the next client can halt it again.
        do {
            // A signal between clients ends no session, so the stop has to be looked for here,
            // before another slice is run.
            if (server.stopped()) return BoardServingEnd::Stopped;
            // The returned event is dropped, since no client is attached to hear of it, and the
            // next round runs on.
            if (!board.error()) target.resume();
        } while (
            !server.waitForClient(board.error() ? kWaitWhenBoardCannotRun : kLookForClientEvery));
    }
}

int gdbCommand(std::string_view portText, const std::filesystem::path& elf) {
    const auto port = parsePort(portText);
    if (!port) {
        std::fprintf(stderr, "pulseboard: --gdb takes a port number from 0 to 65535, not '%.*s'\n",
                     static_cast<int>(portText.size()), portText.data());
        return 2;
    }
    try {
        board::Board board(elf);
        std::printf("%s on the virtual board, halted at the reset vector\n", elf.c_str());
        const BoardServingEnd end = serveBoard(board, *port, stdout);
        std::printf("gdb: %s at %.9f s of simulated time\n",
                    end == BoardServingEnd::Killed ? "the client ended the board"
                                                   : "the server was stopped",
                    board.seconds());
        if (board.error()) std::printf("gdb: guest error: %s\n", board.error()->message.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pulseboard: %s\n", error.what());
        return 1;
    }
}

}  // namespace pulseboard
