#include "pulseboard/GdbCommand.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "debuglink/server.hpp"
#include "pulseboard/BoardTarget.h"
#include "pulseboard/RunOptions.h"
#include "pulseboard/RunSession.h"
#include "pulseboard/SignalStop.h"
#include "pulseboard/SignalTrace.h"

namespace pulseboard {

using debuglink::Server;
using debuglink::SessionEnd;

namespace {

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
        signalledBoard.store(&board);
        signalledServer.store(&server);
        installStopHandlers(stopOnSignal, 0, "sigaction for the GDB server", previous_);
    }
    ~StopSignals() {
        restoreStopHandlers(previous_);
        signalledServer.store(nullptr);
        signalledBoard.store(nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    PreviousStopHandlers previous_;
};

// A decimal port number, 0 to 65535.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string gdbUsage() {
    return "usage: pulseboard --gdb PORT [OPTIONS] ELF\n"
           "  waits for gdb on 127.0.0.1:PORT (0: any free port) with the core halted at reset\n"
           "  and serves it until a client kills the board; simulated time runs only while a\n"
           "  client lets the core run (or between clients), and stands still while it is halted;\n"
           "  while it runs it keeps pace with the wall clock, as on a device, unless --unpaced\n"
           "\n"
           "The options, with the meaning they have for pulseboard run (times from reset):\n" +
           optionsUsage(Command::Gdb) +
           "With --stop-at-fault the core halts in the fault handler's first instruction, with\n"
           "what the fault was; without it the image goes on in its handler, and a client is\n"
           "told of the fault (and of each reset) as it happens.\n";
}

bool isHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

constexpr auto kLookForClientEvery = std::chrono::milliseconds(0);
constexpr auto kWaitWhenBoardCannotRun = std::chrono::milliseconds(1000);

}  // namespace

BoardServingEnd serveBoard(board::Board& board, std::uint16_t port, std::FILE* out, bool paced) {
    Server server(port);
    StopSignals signals(server, board);
    std::fprintf(out, "gdb: listening on 127.0.0.1:%u, waiting for a client\n", server.port());
    std::fflush(out);
    BoardTarget target(board, paced);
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
            if (server.stopped()) return BoardServingEnd::Stopped;
            if (!board.error()) target.resume();
            // No client to tell: the board's own terminal hears of its resets and faults.
            if (const std::string news = target.consoleOutput(); !news.empty()) {
                std::fputs(news.c_str(), out);
                std::fflush(out);
            }
        } while (
            !server.waitForClient(board.error() ? kWaitWhenBoardCannotRun : kLookForClientEvery));
    }
}

int gdbCommand(int argc, char** argv) {
    constexpr int kBadInput = 2;
    const std::string_view portText = argc > 0 ? argv[0] : "";
    if (isHelp(portText)) {
        std::fputs(gdbUsage().c_str(), stdout);
        return 0;
    }
    const auto port = parsePort(portText);
    if (!port) {
        std::fprintf(stderr, "pulseboard: --gdb takes a port number from 0 to 65535, not '%.*s'\n",
                     static_cast<int>(portText.size()), portText.data());
        return kBadInput;
    }
    RunOptions options;
    try {
        options = parseGdbOptions(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "pulseboard --gdb: %s\n(see pulseboard --help)\n", error.what());
        return kBadInput;
    }
    if (options.help) {
        std::fputs(gdbUsage().c_str(), stdout);
        return 0;
    }
    std::unique_ptr<board::Board> loaded;
    try {
        loaded = std::make_unique<board::Board>(options.elf);
    } catch (const board::BoardError& error) {
        std::fprintf(stderr, "pulseboard --gdb: %s\n", error.what());
        return kBadInput;
    }
    board::Board& board = *loaded;
    try {
        board.setStopAtFault(options.stopAtFault);
        try {
            applyStimulus(board, options);
        } catch (const board::BoardError& error) {
            std::fprintf(stderr, "pulseboard --gdb: %s\n", error.what());
            return kBadInput;
        }
        std::unique_ptr<SignalTrace> trace;
        if (!options.vcdPath.empty()) trace = std::make_unique<SignalTrace>(board, options.vcdPath);
        std::printf("%s on the virtual board, halted at the reset vector\n", options.elf.c_str());
        const BoardServingEnd end = serveBoard(board, *port, stdout, options.paced);
        std::printf("gdb: %s at %.9f s of simulated time\n",
                    end == BoardServingEnd::Killed ? "the client ended the board"
                                                   : "the server was stopped",
                    board.seconds());
        if (board.error()) std::printf("gdb: guest error: %s\n", board.error()->message.c_str());
        if (trace) {
            trace->finish();
            std::printf("gdb: vcd %s (%llu changes)\n", options.vcdPath.c_str(),
                        static_cast<unsigned long long>(trace->changes()));
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pulseboard: %s\n", error.what());
        return 1;
    }
}

}  // namespace pulseboard
