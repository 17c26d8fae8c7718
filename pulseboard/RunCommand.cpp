#include "pulseboard/RunCommand.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

#include "board/Board.h"
#include "pulseboard/GnuplotPlot.h"
#include "pulseboard/ImageSummary.h"
#include "pulseboard/OutputPaths.h"
#include "pulseboard/Progress.h"
#include "pulseboard/RecordTracker.h"
#include "pulseboard/RunJson.h"
#include "pulseboard/RunOptions.h"
#include "pulseboard/RunReport.h"
#include "pulseboard/RunSession.h"
#include "pulseboard/SemihostingHost.h"
#include "pulseboard/SignalPlot.h"
#include "pulseboard/SignalStop.h"
#include "pulseboard/SignalTrace.h"

namespace pulseboard {
namespace {

constexpr int kDone = 0, kFailed = 1, kBadInput = 2;

int badInput(const std::string& message) {
    std::fprintf(stderr, "pulseboard run: %s\n(see pulseboard run --help)\n", message.c_str());
    return kBadInput;
}

// Writes the files asked for; false (with a message) if one could not be made.
bool writeOutputs(const RunOptions& options, const board::Board& board, const RunOutcome& outcome,
                  const RecordTracker& tracker, const Record& record, const WatchedValues& watched,
                  const WatchSampler* sampler) {
    bool ok = true;
    try {
        if (!options.jsonPath.empty()) {
            writeJson(options.jsonPath, board, outcome, tracker, record, watched);
            std::printf("%-10s%s\n", "json", options.jsonPath.c_str());
        }
    } catch (const OutputError& error) {
        std::fprintf(stderr, "pulseboard run: %s\n", error.what());
        ok = false;
    }
    try {
        if (!options.csvPath.empty() && sampler != nullptr) {
            writeWatchCsv(options.csvPath, sampler->list, sampler->samples);
            std::printf("%-10s%s (%zu rows)\n", "csv", options.csvPath.c_str(),
                        sampler->samples.rows.size());
        } else if (!options.csvPath.empty()) {
            writeCsv(options.csvPath, record);
            std::printf("%-10s%s (%zu rows)\n", "csv", options.csvPath.c_str(),
                        record.samples.size());
        }
    } catch (const OutputError& error) {
        std::fprintf(stderr, "pulseboard run: %s\n", error.what());
        ok = false;
    }
    try {
        if (!options.plotPath.empty()) {
            plotRecord(options.plotPath, record);
            std::printf("%-10s%s\n", "plot", options.plotPath.c_str());
        }
    } catch (const OutputError& error) {
        std::fprintf(stderr, "pulseboard run: %s\n", error.what());
        ok = false;
    }
    return ok;
}

// The signal plot's window when none is given: the end of the run, five PWM periods.
constexpr double kDefaultSignalWindow = 0.01;

bool drawSignals(const RunOptions& options, const SignalPlot& plot) {
    try {
        plot.draw(options.signalPlotPath);
        std::printf("%-10s%s\n", "signals", options.signalPlotPath.c_str());
        return true;
    } catch (const OutputError& error) {
        std::fprintf(stderr, "pulseboard run: %s\n", error.what());
        return false;
    }
}

// Ends the signal trace, if one was asked for; false (with a message) if it could not be written.
bool finishTrace(const RunOptions& options, SignalTrace* trace) {
    if (trace == nullptr) return true;
    try {
        trace->finish();
        if (options.vcdPath.empty()) return true;  // kept for the signal plot only
        std::printf("%-10s%s (%llu changes)\n", "vcd", options.vcdPath.c_str(),
                    static_cast<unsigned long long>(trace->changes()));
        return true;
    } catch (const OutputError& error) {
        std::fprintf(stderr, "pulseboard run: %s\n", error.what());
        return false;
    }
}

}  // namespace

int runCommand(int argc, char** argv) {
    RunOptions options;
    try {
        options = parseRunOptions(argc, argv);
    } catch (const UsageError& error) {
        return badInput(error.what());
    }
    if (options.help) {
        std::fputs(runUsage(), stdout);
        return kDone;
    }
    try {
        checkOutputPaths(options);
    } catch (const OutputError& error) {
        std::fprintf(stderr, "pulseboard run: %s\n", error.what());
        return kFailed;
    }
    std::unique_ptr<board::Board> board;
    std::unique_ptr<WatchList> watchList;
    std::unique_ptr<SemihostingHost> semihosting;
    try {
        board = std::make_unique<board::Board>(options.elf);
        board->setStopAtFault(options.stopAtFault);
        applyStimulus(*board, options);
        watchList = std::make_unique<WatchList>(board->image(), options.watch);
        checkRecordOutputs(options, board->image());
        if (options.semihosting) {
            std::optional<std::filesystem::path> root;
            if (!options.semihostingRoot.empty()) root = options.semihostingRoot;
            semihosting = std::make_unique<SemihostingHost>(
                SemihostingHost::Console{std::cout, std::cerr, std::cin}, root,
                std::filesystem::path(options.elf).filename().string());
            board->setSemihosting(semihosting.get());
        }
    } catch (const board::BoardError& error) {
        return badInput(error.what());
    } catch (const std::runtime_error& error) {  // the semihosting root cannot be opened
        return badInput(error.what());
    }
    try {
        // The signal plot follows the trace's changes; without --vcd the trace keeps no file.
        std::unique_ptr<SignalPlot> signalPlot;
        VcdWriter::Listener listener;
        if (!options.signalPlotPath.empty()) {
            const LowInterval window = options.signalWindow.value_or(LowInterval{
                std::max(0.0, options.seconds - kDefaultSignalWindow), options.seconds});
            signalPlot = std::make_unique<SignalPlot>(window.from, window.to);
            listener = [&plot = *signalPlot](const std::string& name, std::uint64_t value,
                                             std::uint64_t at) { plot.change(name, value, at); };
        }
        std::unique_ptr<SignalTrace> trace;
        if (!options.vcdPath.empty() || signalPlot)
            trace = std::make_unique<SignalTrace>(*board, options.vcdPath, listener);
        RecordTracker tracker;
        Progress progress(stderr, options.seconds, hasFirmwareVariables(board->image()));
        std::unique_ptr<WatchSampler> sampler;
        if (!watchList->empty() && !options.csvPath.empty()) {
            sampler =
                std::make_unique<WatchSampler>(WatchSampler{*watchList, options.watchEvery, {}});
        }
        const SignalStop signals;
        const RunOutcome outcome =
            runSession(*board, options, tracker, progress, &SignalStop::received(), sampler.get());
        const Record record = latestRecord(*board, tracker);
        const WatchedValues watched{options.watch, watchList->read(*board)};
        std::cout.flush();  // the program's console output before the summary
        printSummary(stdout, *board, options, outcome, tracker, record, watched);
        const bool filesWritten =
            writeOutputs(options, *board, outcome, tracker, record, watched, sampler.get());
        bool written = finishTrace(options, trace.get()) && filesWritten;
        if (signalPlot) written = drawSignals(options, *signalPlot) && written;
        std::fflush(stdout);
        if (outcome.signal != 0) {
            std::fprintf(
                stderr,
                "pulseboard run: stopped by %s at %.6f s; the outputs hold the run so far\n",
                signalName(outcome.signal), board->seconds());
            return exitStatusFor(outcome.signal);
        }
        // The program's own verdict; a failed output still fails a run that reports success.
        if (const std::optional<int>& status = board->exitStatus()) {
            return written || *status != 0 ? *status : kFailed;
        }
        if (board->error()) {
            std::fprintf(stderr, "pulseboard run: guest error: %s\n",
                         board->error()->message.c_str());
            return kFailed;
        }
        if (const std::optional<board::FaultReport> fault = board->fault()) {
            std::fprintf(stderr, "pulseboard run: the image took a fault: %s\n",
                         fault->fault.cause.c_str());
            return kFailed;
        }
        if (outcome.reason != board::StopReason::TimeReached) {
            std::fprintf(stderr, "pulseboard run: the run stopped early: %s\n",
                         board::toString(outcome.reason));
            return kFailed;
        }
        return written ? kDone : kFailed;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pulseboard run: %s\n", error.what());
        return kFailed;
    }
}

}  // namespace pulseboard
