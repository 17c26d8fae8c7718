#include "pulseboard/RunReport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace pulseboard {
namespace {

void printStimulus(std::FILE* out, const RunOptions& options) {
    if (options.pulses) {
        std::fprintf(out, "%-10s%s, duty %g", "pulses", options.pulseText.c_str(),
                     options.pulses->duty);
        if (options.pulses->jitterSeconds > 0) {
            std::fprintf(out, ", jitter up to %g s (seed %llu)", options.pulses->jitterSeconds,
                         static_cast<unsigned long long>(options.pulses->seed));
        }
        std::fputc('\n', out);
    } else {
        std::fprintf(out, "%-10snone\n", "pulses");
    }
    for (const LowInterval& interval : options.recordStartLow) {
        std::fprintf(out, "%-10srecord-start input low from %g s to %g s\n", "input", interval.from,
                     interval.to);
    }
    for (const VariableWrite& write : options.writes) {
        std::fprintf(out, "%-10s%s = %u at %g s\n", "write", write.name.c_str(), write.value,
                     write.seconds);
    }
}

void printRecord(std::FILE* out, const board::Board& board, const RecordTracker& tracker,
                 const Record& record) {
    const unsigned t = board.read<std::uint8_t>("t");
    const std::uint32_t o = board.read<std::uint32_t>("o");
    std::fprintf(out, "%-10st = %u, o = %u: %s; records started %u, complete %u\n", "record", t, o,
                 t == 1 ? "recording" : "idle", tracker.recordsStarted(),
                 tracker.recordsCompleted());
    if (record.samples.empty()) {
        std::fprintf(out, "%-10snone\n", "latest");
        return;
    }
    std::fprintf(out, "%-10s%zu samples from %.6f s to %.6f s, %s\n", "latest",
                 record.samples.size(), record.samples.front().seconds,
                 record.samples.back().seconds, record.complete ? "complete" : "not complete");
    const auto [low, high] = std::minmax_element(record.rates.begin(), record.rates.end());
    double sum = 0;
    for (const float rate : record.rates) sum += static_cast<double>(rate);
    std::fprintf(out, "%-10smin %.9g  mean %.9g  max %.9g\n", "rate", static_cast<double>(*low),
                 sum / static_cast<double>(record.rates.size()), static_cast<double>(*high));
}

void printPwm(std::FILE* out, const board::Board& board) {
    const board::PwmMeasurement pwm = board.pwm();
    const double hz = board.clockHz();
    if (pwm.period == 0) {
        std::fprintf(out, "%-10sno complete period; the output is %s\n", "PWM",
                     pwm.level ? "high" : "low");
        return;
    }
    std::fprintf(
        out, "%-10speriod %llu cycles (%.6f ms), high for %llu of them (%.6f ms), duty %.4f %%\n",
        "PWM", static_cast<unsigned long long>(pwm.period),
        static_cast<double>(pwm.period) * 1e3 / hz, static_cast<unsigned long long>(pwm.high),
        static_cast<double>(pwm.high) * 1e3 / hz, pwm.duty() * 100.0);
}

struct FileCloser {
    void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
};

[[noreturn]] void cannotWrite(const std::string& path, int error) {
    throw OutputError("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

// The record's outputs need the firmware's record; another image's CSV is its watched symbols.
void checkRecordOutputs(const RunOptions& options, const board::ProgramImage& image) {
    if (hasFirmwareVariables(image)) return;
    if (!options.csvPath.empty() && options.watch.empty()) {
        throw board::BoardError(
            "--csv writes the firmware's record, which this image does not have: give --watch "
            "NAME,... to sample its symbols instead");
    }
    if (!options.plotPath.empty()) {
        throw board::BoardError(
            "--plot draws the firmware's record, which this image does not have");
    }
}

Record latestRecord(const board::Board& board, const RecordTracker& tracker) {
    Record record;
    if (!hasFirmwareVariables(board.image())) return record;
    record.samples = tracker.latest();
    record.complete = tracker.latestComplete();
    for (const RecordedSample& sample : record.samples) {
        record.rates.push_back(board.read<float>("i", sample.index));
    }
    return record;
}

void printSummary(std::FILE* out, const board::Board& board, const RunOptions& options,
                  const RunOutcome& outcome, const RecordTracker& tracker, const Record& record,
                  const WatchedValues& watched) {
    std::fprintf(out, "%-10s%s\n", "image", options.elf.c_str());
    std::fprintf(out, "%-10s%.6f s, %llu cycles, %llu instructions; stopped: %s\n", "simulated",
                 board.seconds(), static_cast<unsigned long long>(board.cycles()),
                 static_cast<unsigned long long>(board.instructions()),
                 stoppedText(outcome).c_str());
    std::fprintf(out, "%-10s%.3f s of wall-clock time, %.2f simulated s per s\n", "took",
                 outcome.wallSeconds,
                 outcome.wallSeconds > 0 ? board.seconds() / outcome.wallSeconds : 0.0);
    printStimulus(out, options);
    if (!hasFirmwareVariables(board.image())) {
        printImageFacts(out, board, watched);
        return;
    }
    std::fprintf(out, "%-10s%llu period steps", "windows",
                 static_cast<unsigned long long>(tracker.periodSteps()));
    if (tracker.periodSteps() > 0) {
        std::fprintf(out, ", the first at %.6f s", tracker.firstStepSeconds());
    }
    std::fputc('\n', out);
    printRecord(out, board, tracker, record);
    printPwm(out, board);
    printResets(out, board, false);
    printFaults(out, board);
    std::fprintf(out, "%-10sz = %u, y = %.9g; deepest stack use %u bytes\n", "variables",
                 board.read<std::uint32_t>("z"), static_cast<double>(board.read<float>("y")),
                 board.deepestStack());
    printWatchAndExit(out, board, watched);
}

void writeCsv(const std::string& path, const Record& record) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
    if (!file) cannotWrite(path, errno);
    bool ok = std::fputs("index,time_s,rate\n", file.get()) >= 0;
    for (std::size_t k = 0; ok && k < record.samples.size(); ++k) {
        ok = std::fprintf(file.get(), "%u,%.6f,%.9g\n", record.samples[k].index,
                          record.samples[k].seconds, static_cast<double>(record.rates[k])) > 0;
    }
    if (!ok) cannotWrite(path, errno);
    if (std::fclose(file.release()) != 0) cannotWrite(path, errno);
}

}  // namespace pulseboard
