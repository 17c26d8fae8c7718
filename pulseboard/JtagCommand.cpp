#include "pulseboard/JtagCommand.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

#include "board/Board.h"
#include "jtag/AhbAp.h"
#include "jtag/BitbangServer.h"
#include "jtag/DebugPort.h"
#include "jtag/JtagDp.h"
#include "pulseboard/BoardGate.h"
#include "pulseboard/BoardMemoryPort.h"
#include "pulseboard/GnuplotPlot.h"
#include "pulseboard/ImageSummary.h"
#include "pulseboard/JtagOptions.h"
#include "pulseboard/OutputPaths.h"
#include "pulseboard/PacedRun.h"
#include "pulseboard/RunReport.h"
#include "pulseboard/SignalStop.h"

namespace pulseboard {
namespace {

constexpr int kDone = 0, kFailed = 1, kBadInput = 2;

// Where a Cortex-M4's ROM table sits; the access port's BASE register points there.
constexpr std::uint32_t kCortexM4RomTable = 0xE00FF000;

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};  // the signal that ended the serving; 0: none
std::atomic<jtag::BitbangServer*> signalledServer{nullptr};

extern "C" void stopJtagServingOnSignal(int signal) {
    stopSignal.store(signal);
    stopRequested.store(true);
    if (jtag::BitbangServer* server = signalledServer.load()) server->stop();
}

// Routes SIGINT and SIGTERM to the stop request while the board is served, and restores what
// was there before.
class StopSignals {
  public:
    explicit StopSignals(jtag::BitbangServer& server) {
        stopRequested.store(false);
        stopSignal.store(0);
        signalledServer.store(&server);
        installStopHandlers(stopJtagServingOnSignal, 0, "sigaction for the JTAG port", previous_);
    }
    ~StopSignals() {
        restoreStopHandlers(previous_);
        signalledServer.store(nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    PreviousStopHandlers previous_;
};

const char* endName(jtag::ClientEnd end) {
    return end == jtag::ClientEnd::Quit ? "quit" : "disconnected";
}

// The probe's side, on a thread of its own: one client after another until the server stops,
// which it does when this object goes. A failure of the server stops the run too.
class ProbeThread {
  public:
    ProbeThread(jtag::BitbangServer& server, jtag::JtagPins& pins)
        : server_(server), thread_([this, &pins] { serve(server_, pins); }) {}
    ~ProbeThread() {
        server_.stop();
        thread_.join();
    }
    ProbeThread(const ProbeThread&) = delete;
    ProbeThread& operator=(const ProbeThread&) = delete;

  private:
    void serve(jtag::BitbangServer& server, jtag::JtagPins& pins) {
        try {
            for (;;) {
                const jtag::ClientReport report = server.serveOne(pins);
                if (report.end == jtag::ClientEnd::Stopped) return;
                std::printf(
                    "jtag: client %s (%zu bytes skipped, %zu clients refused meanwhile); "
                    "the board runs on\n",
                    endName(report.end), report.skippedBytes, report.refusedClients);
                std::fflush(stdout);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "pulseboard: the JTAG port failed: %s\n", error.what());
            stopRequested.store(true);
        }
    }

    jtag::BitbangServer& server_;
    std::thread thread_;
};

// Writes the files asked for, from the board's own record; false if one could not be made.
bool writeOutputs(const RunOptions& options, const Record& record) {
    bool ok = true;
    const auto attempt = [&](const std::string& path, auto&& write) {
        if (path.empty()) return;
        try {
            write();
        } catch (const OutputError& error) {
            std::fprintf(stderr, "pulseboard: %s\n", error.what());
            ok = false;
        }
    };
    attempt(options.csvPath, [&] {
        writeCsv(options.csvPath, record);
        std::printf("%-10s%s (%zu rows)\n", "csv", options.csvPath.c_str(), record.samples.size());
    });
    attempt(options.plotPath, [&] {
        plotRecord(options.plotPath, record);
        std::printf("%-10s%s\n", "plot", options.plotPath.c_str());
    });
    return ok;
}

int serve(board::Board& board, const JtagOptions& options) {
    BoardGate gate;
    BoardMemoryPort memory(board, gate);
    jtag::AhbAp accessPort(memory, kCortexM4RomTable);
    jtag::DebugPort debugPort(accessPort);
    jtag::JtagDp tap(debugPort);
    jtag::BitbangServer server(options.port);
    StopSignals signals(server);
    RecordTracker tracker;
    if (hasFirmwareVariables(board.image())) followRecord(board);
    std::printf("jtag: remote_bitbang on 127.0.0.1:%u; the board runs %s\n", server.port(),
                options.paced ? "in real time" : "unpaced, as fast as it goes");
    std::fflush(stdout);
    RunOutcome outcome;
    {
        ProbeThread probe(server, tap);
        PacedRunLimits limits;
        limits.paced = options.paced;
        if (options.run.secondsGiven) limits.endSeconds = options.run.seconds;
        outcome = runPaced(board, gate, limits, tracker, stopRequested);
    }
    outcome.signal = stopSignal.load();
    std::printf("jtag: %s at %.6f s of simulated time\n",
                stopRequested.load() ? "stopped" : "time up", board.seconds());
    const Record record = latestRecord(board, tracker);
    printSummary(stdout, board, options.run, outcome, tracker, record);
    const bool written = writeOutputs(options.run, record);
    std::fflush(stdout);
    if (board.error()) {
        std::fprintf(stderr, "pulseboard: guest error: %s\n", board.error()->message.c_str());
        return kFailed;
    }
    return written ? kDone : kFailed;
}

int badInput(const std::string& message) {
    std::fprintf(stderr, "pulseboard --jtag: %s\n(see pulseboard --jtag --help)\n",
                 message.c_str());
    return kBadInput;
}

}  // namespace

int jtagCommand(int argc, char** argv) {
    JtagOptions options;
    try {
        options = parseJtagOptions(argc, argv);
    } catch (const UsageError& error) {
        return badInput(error.what());
    }
    if (options.run.help) {
        std::fputs(jtagUsage(), stdout);
        std::fputs(optionsUsage(Command::Jtag).c_str(), stdout);
        return kDone;
    }
    try {
        checkOutputPaths(options.run);
    } catch (const OutputError& error) {
        std::fprintf(stderr, "pulseboard --jtag: %s\n", error.what());
        return kFailed;
    }
    std::unique_ptr<board::Board> board;
    try {
        board = std::make_unique<board::Board>(options.run.elf);
        applyStimulus(*board, options.run);
        checkRecordOutputs(options.run, board->image());
    } catch (const board::BoardError& error) {
        return badInput(error.what());
    }
    try {
        return serve(*board, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pulseboard --jtag: %s\n", error.what());
        return kFailed;
    }
}

}  // namespace pulseboard
