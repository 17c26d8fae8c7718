#include "pulseboard/RunOptions.h"

#include <getopt.h>

#include <algorithm>

#include "pulseboard/StimulusText.h"

namespace pulseboard {
namespace {

enum Option : int {
    kSeconds = 256,
    kPulseHz,
    kPulseProfile,
    kPulseDuty,
    kJitter,
    kSeed,
    kRecordStartLow,
    kWrite,
    kCsv,
    kPlot,
    kVcd,
    kJson,
    kStopAtFault,
};

const option kOptions[] = {
    {"seconds", required_argument, nullptr, kSeconds},
    {"pulse-hz", required_argument, nullptr, kPulseHz},
    {"pulse-profile", required_argument, nullptr, kPulseProfile},
    {"pulse-duty", required_argument, nullptr, kPulseDuty},
    {"jitter", required_argument, nullptr, kJitter},
    {"seed", required_argument, nullptr, kSeed},
    {"record-start-low", required_argument, nullptr, kRecordStartLow},
    {"write", required_argument, nullptr, kWrite},
    {"csv", required_argument, nullptr, kCsv},
    {"plot", required_argument, nullptr, kPlot},
    {"vcd", required_argument, nullptr, kVcd},
    {"json", required_argument, nullptr, kJson},
    {"stop-at-fault", no_argument, nullptr, kStopAtFault},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// What the pulse options said, before they are combined into one pulse train.
struct PulseChoice {
    std::vector<board::FrequencyPoint> profile;
    std::optional<double> duty, jitter;
    std::optional<std::uint64_t> seed;
};

void setProfile(PulseChoice& pulses, RunOptions& options,
                std::vector<board::FrequencyPoint> profile, const std::string& text) {
    if (!pulses.profile.empty()) {
        throw UsageError("give one pulse source: --pulse-hz or --pulse-profile, once");
    }
    pulses.profile = std::move(profile);
    options.pulseText = text;
}

void finishPulses(const PulseChoice& pulses, RunOptions& options) {
    if (pulses.profile.empty()) {
        if (pulses.duty || pulses.jitter || pulses.seed) {
            throw UsageError(
                "--pulse-duty, --jitter and --seed shape a pulse train: give --pulse-hz or "
                "--pulse-profile too");
        }
        return;
    }
    board::PulseProfile profile;
    profile.frequencies = pulses.profile;
    profile.duty = pulses.duty.value_or(profile.duty);
    profile.jitterSeconds = pulses.jitter.value_or(0.0);
    profile.seed = pulses.seed.value_or(profile.seed);
    options.pulses = profile;
}

// The intervals in time order; overlapping ones would make the input's level ambiguous.
void sortIntervals(std::vector<LowInterval>& intervals) {
    std::sort(intervals.begin(), intervals.end(),
              [](const LowInterval& a, const LowInterval& b) { return a.from < b.from; });
    for (std::size_t k = 1; k < intervals.size(); ++k) {
        if (intervals[k].from <= intervals[k - 1].to) {
            throw UsageError("--record-start-low intervals must not overlap or touch");
        }
    }
}

// The argument that getopt_long refused, as the user typed it.
std::string refusedArgument(char** argv) {
    return optind > 0 ? std::string(argv[optind - 1]) : std::string();
}

void parseOption(int code, const std::string& name, const std::string& value, RunOptions& options,
                 PulseChoice& pulses) {
    switch (code) {
        case kSeconds:
            options.seconds = parseSeconds(name, value);
            if (options.seconds <= 0) throw UsageError("--seconds must be above 0");
            options.secondsGiven = true;
            break;
        case kPulseHz: {
            const double hz = parseHz(name, value);
            setProfile(pulses, options, {{0.0, hz}}, value + " Hz");
            break;
        }
        case kPulseProfile:
            setProfile(pulses, options, parseProfile(name, value), "profile " + value + " (s:Hz)");
            break;
        case kPulseDuty:
            pulses.duty = parseNumber(name, value);
            if (*pulses.duty <= 0 || *pulses.duty >= 1) {
                throw UsageError("--pulse-duty must lie between 0 and 1, such as 0.5");
            }
            break;
        case kJitter:
            pulses.jitter = parseSeconds(name, value);
            break;
        case kSeed:
            pulses.seed = parseWhole(name, value, ~std::uint64_t{0});
            break;
        case kRecordStartLow:
            options.recordStartLow.push_back(parseInterval(name, value));
            break;
        case kWrite:
            options.writes.push_back(parseWrite(name, value));
            break;
        case kCsv:
            options.csvPath = value;
            break;
        case kPlot:
            options.plotPath = value;
            break;
        case kVcd:
            options.vcdPath = value;
            break;
        case kJson:
            options.jsonPath = value;
            break;
        case kStopAtFault:
            options.stopAtFault = true;
            break;
        default:
            break;
    }
}

// What a board serving gdb takes: the stimulus and the signal trace. Its time runs while the
// client lets it, so an end time and the end-of-run outputs have no meaning there.
bool servesGdb(int code) {
    switch (code) {
        case kPulseHz:
        case kPulseProfile:
        case kPulseDuty:
        case kJitter:
        case kSeed:
        case kRecordStartLow:
        case kWrite:
        case kVcd:
        case kStopAtFault:
            return true;
        default:
            return false;
    }
}

enum class Command { Run, Gdb };

RunOptions parseOptions(int argc, char** argv, Command command) {
    RunOptions options;
    PulseChoice pulses;
    optind = 1;
    opterr = 0;  // our own messages, with the hint to --help
    for (;;) {
        int index = -1;
        const int code = getopt_long(argc, argv, ":h", kOptions, &index);
        if (code == -1) break;
        if (code == 'h') {
            options.help = true;
            return options;
        }
        if (code == '?') throw UsageError("unknown option '" + refusedArgument(argv) + "'");
        if (code == ':') throw UsageError("'" + refusedArgument(argv) + "' needs a value");
        if (command == Command::Gdb && !servesGdb(code)) {
            throw UsageError("--" + std::string(kOptions[index].name) +
                             " is an option of run only, not of --gdb");
        }
        parseOption(code, kOptions[index].name, optarg != nullptr ? optarg : "", options, pulses);
    }
    if (optind + 1 != argc) {
        throw UsageError(optind == argc ? "no ELF image given" : "give exactly one ELF image");
    }
    options.elf = argv[optind];
    finishPulses(pulses, options);
    sortIntervals(options.recordStartLow);
    if (options.plotPath.find_first_of("\n\r") != std::string::npos) {
        throw UsageError("--plot: the file name must not contain a line break");
    }
    return options;
}

}  // namespace

RunOptions parseRunOptions(int argc, char** argv) {
    return parseOptions(argc, argv, Command::Run);
}

RunOptions parseGdbOptions(int argc, char** argv) {
    return parseOptions(argc, argv, Command::Gdb);
}

const char* runUsage() {
    return "usage: pulseboard run [OPTIONS] ELF\n"
           "  runs the image on the virtual board for a simulated time with the given stimulus,\n"
           "  shows its progress, then a summary of the period steps, the record and the PWM\n"
           "\n"
           "time:\n"
           "  --seconds S               simulated seconds from reset (default 12.1: a full "
           "record)\n"
           "pulses on the pulse input (port 4 pin 4; without these options: no pulses):\n"
           "  --pulse-hz HZ             a fixed frequency from 0 s\n"
           "  --pulse-profile S:HZ,...  frequency over time, linear between the points, the last\n"
           "                            frequency held; none before the first point\n"
           "                            (e.g. 0:0,3:20000,9:20000,12:0)\n"
           "  --pulse-duty F            high fraction of each pulse, 0 < F < 1 (default 0.5)\n"
           "  --jitter S                move each edge by up to S seconds, at random\n"
           "  --seed N                  the jitter's seed (default 1: the same edges every run)\n"
           "record-start input (port 1 pin 4) and host writes:\n"
           "  --record-start-low A:B    hold the input low from A to B seconds (repeatable)\n"
           "  --write NAME=VALUE@S      write z, t or o at S seconds, as a debugger would\n"
           "                            (repeatable; e.g. z=24000@1.5 for 50 % PWM duty)\n"
           "outputs:\n"
           "  --csv FILE                the latest record as CSV: index,time_s,rate\n"
           "  --plot FILE.png           the latest record's rate over time, drawn by gnuplot\n"
           "  --vcd FILE                the pins, interrupts and active exception as a value\n"
           "                            change dump (1 ns steps of simulated time), for a viewer\n"
           "  --json FILE               the summary as one JSON object, for scripts\n"
           "faults:\n"
           "  --stop-at-fault           end the run when the core enters a fault handler\n"
           "                            (without it the image goes on in its handler, as on\n"
           "                            the device, and the summary says which and why)\n"
           "  -h, --help                this text\n"
           "\n"
           "Progress goes to standard error, the summary to standard output.\n"
           "Exit status: 0 when the run went through, 1 when the image took a fault, stopped\n"
           "with a guest error or an output could not be made, 2 for bad options or an\n"
           "unloadable image.\n";
}

}  // namespace pulseboard
