#include "pulseboard/RunOptions.h"

#include <getopt.h>

#include <algorithm>
#include <string_view>

#include "board/models/Wiring.h"
#include "pulseboard/GnuplotPlot.h"
#include "pulseboard/StimulusText.h"

namespace pulseboard {
namespace {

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

// Where an option's value goes.
struct Parsed {
    RunOptions& options;
    PulseChoice& pulses;
};

// The usage text's groups, in the order it lists them.
enum class Group { Time, Pulses, RecordStartAndWrites, Outputs, Faults, Semihosting, Pacing };

// Which commands take an option: a mask of these. 0 in the table: run and --jtag, and --gdb
// when the option serves it.
constexpr unsigned kByRun = 1, kByGdb = 2, kByJtag = 4;

unsigned commandBit(Command command) {
    switch (command) {
        case Command::Run:
            return kByRun;
        case Command::Gdb:
            return kByGdb;
        case Command::Jtag:
            return kByJtag;
    }
    return 0;
}

const char* commandName(Command command) {
    switch (command) {
        case Command::Run:
            return "run";
        case Command::Gdb:
            return "--gdb";
        case Command::Jtag:
            return "--jtag";
    }
    return "";
}

// A file name for an output: an empty one would silently make no file.
std::string outputPath(const std::string& name, const std::string& value) {
    if (value.empty()) throw UsageError("--" + name + " needs a file name");
    return value;
}

// One option of run: its spelling, its place in the usage text, whether `pulseboard --gdb` takes
// it too, and what its value does. Parser and usage text both come from this.
struct RunOption {
    const char* name;   // as typed after "--"
    const char* value;  // what the usage text calls its value; nullptr: it takes none
    Group group;
    // What a board serving gdb takes: the stimulus and the signal trace. Its time runs while the
    // client lets it, so an end time and the end-of-run outputs have no meaning there.
    bool servesGdb;
    const char* help;  // the usage text's description; each '\n' starts a further line
    void (*apply)(const std::string& name, const std::string& value, Parsed& into);
    // kByRun, kByGdb, kByJtag; 0: run and --jtag, and --gdb when `servesGdb`.
    unsigned takenBy = 0;

    bool takenByCommand(Command command) const {
        const unsigned mask = takenBy != 0 ? takenBy : kByRun | kByJtag | (servesGdb ? kByGdb : 0);
        return (mask & commandBit(command)) != 0;
    }
};

const RunOption kRunOptions[] = {
    {"seconds", "S", Group::Time, false,
     "simulated seconds from reset (default 12.1: a full record)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.seconds = parseSeconds(name, value);
         if (into.options.seconds <= 0) throw UsageError("--seconds must be above 0");
         into.options.secondsGiven = true;
     }},
    {"pulse-hz", "HZ", Group::Pulses, true, "a fixed frequency from 0 s",
     [](const std::string& name, const std::string& value, Parsed& into) {
         const double hz = parseHz(name, value);
         setProfile(into.pulses, into.options, {{0.0, hz}}, value + " Hz");
     }},
    {"pulse-profile", "S:HZ,...", Group::Pulses, true,
     "frequency over time, linear between the points, the last\n"
     "frequency held; none before the first point\n"
     "(e.g. 0:0,3:20000,9:20000,12:0)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         setProfile(into.pulses, into.options, parseProfile(name, value),
                    "profile " + value + " (s:Hz)");
     }},
    {"pulse-duty", "F", Group::Pulses, true, "high fraction of each pulse, 0 < F < 1 (default 0.5)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.pulses.duty = parseNumber(name, value);
         if (*into.pulses.duty <= 0 || *into.pulses.duty >= 1) {
             throw UsageError("--pulse-duty must lie between 0 and 1, such as 0.5");
         }
     }},
    {"jitter", "S", Group::Pulses, true, "move each edge by up to S seconds, at random",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.pulses.jitter = parseSeconds(name, value);
     }},
    {"seed", "N", Group::Pulses, true, "the jitter's seed (default 1: the same edges every run)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.pulses.seed = parseWhole(name, value, ~std::uint64_t{0});
     }},
    {"record-start-low", "A:B", Group::RecordStartAndWrites, true,
     "hold the input low from A to B seconds (repeatable)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.recordStartLow.push_back(parseInterval(name, value));
     }},
    {"write", "NAME=VALUE@S", Group::RecordStartAndWrites, true,
     "write z, t or o at S seconds, as a debugger would\n"
     "(repeatable; e.g. z=24000@1.5 for 50 % PWM duty)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.writes.push_back(parseWrite(name, value));
     }},
    {"csv", "FILE", Group::Outputs, false, "the latest record as CSV: index,time_s,rate",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.csvPath = outputPath(name, value);
     }},
    {"plot", "FILE.png", Group::Outputs, false,
     "the latest record's rate over time, drawn by gnuplot\n"
     "(.png, .svg or .pdf: the format follows the name)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.plotPath = outputPath(name, value);
     }},
    {"plot-signals", "FILE.png", Group::Outputs, false,
     "the pulse input, the PWM output and the handlers\n"
     "over --plot-window, drawn by gnuplot (.png, .svg, .pdf)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.signalPlotPath = outputPath(name, value);
     },
     kByRun},
    {"plot-window", "A:B", Group::Outputs, false,
     "the window of --plot-signals, A to B seconds\n"
     "(default: the last 10 ms of the run)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.signalWindow = parseInterval(name, value);
     },
     kByRun},
    {"vcd", "FILE", Group::Outputs, true,
     "the pins, interrupts and active exception as a value\n"
     "change dump (1 ns steps of simulated time), for a viewer",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.vcdPath = outputPath(name, value);
     },
     kByRun | kByGdb},
    {"json", "FILE", Group::Outputs, false, "the summary as one JSON object, for scripts",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.jsonPath = outputPath(name, value);
     },
     kByRun},
    {"watch", "NAME,...", Group::Outputs, false,
     "global symbols of the image to show at the end; with\n"
     "--csv, sampled every --watch-every instead of the record",
     [](const std::string& name, const std::string& value, Parsed& into) {
         std::size_t start = 0;
         for (;;) {
             const std::size_t comma = value.find(',', start);
             const std::string symbol = value.substr(start, comma - start);
             if (symbol.empty()) throw UsageError("--" + name + " needs symbol names, such as a,b");
             into.options.watch.push_back(symbol);
             if (comma == std::string::npos) break;
             start = comma + 1;
         }
     },
     kByRun},
    {"watch-every", "S", Group::Outputs, false,
     "the interval of --watch's samples in the CSV\n"
     "(default 0.001)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         into.options.watchEvery = parseSeconds(name, value);
         if (into.options.watchEvery <= 0) throw UsageError("--watch-every must be above 0");
         into.options.watchEveryGiven = true;
     },
     kByRun},
    {"stop-at-fault", nullptr, Group::Faults, true,
     "end the run when the core enters a fault handler\n"
     "(without it the image goes on in its handler, as on\n"
     "the device, and the summary says which and why)",
     [](const std::string&, const std::string&, Parsed& into) { into.options.stopAtFault = true; },
     kByRun | kByGdb},
    {"semihosting", nullptr, Group::Semihosting, false,
     "serve the image's semihosting calls (BKPT 0xAB): its\n"
     "console on this one, its clocks on the board's time, its\n"
     "exit status as this command's; without it a BKPT 0xAB\n"
     "is a breakpoint instruction like any other",
     [](const std::string&, const std::string&, Parsed& into) { into.options.semihosting = true; },
     kByRun},
    {"semihosting-root", "DIR", Group::Semihosting, false,
     "allow the calls' file operations, beneath DIR only\n"
     "(without it they stop the run with a board error)",
     [](const std::string& name, const std::string& value, Parsed& into) {
         if (value.empty()) throw UsageError("--" + name + " needs a folder");
         into.options.semihostingRoot = value;
     },
     kByRun},
    {"unpaced", nullptr, Group::Pacing, true,
     "run as fast as the board goes; without it simulated\n"
     "time keeps pace with the wall clock, as on a device",
     [](const std::string&, const std::string&, Parsed& into) { into.options.paced = false; },
     kByGdb | kByJtag},
};

// The commands other than `command` that take `runOption`, for the message that refuses it.
std::string takenElsewhere(const RunOption& runOption, Command command) {
    std::vector<std::string> names;
    for (const Command other : {Command::Run, Command::Gdb, Command::Jtag}) {
        if (other != command && runOption.takenByCommand(other))
            names.push_back(commandName(other));
    }
    if (names.empty()) return "no command";
    if (names.size() == 1) return names.front() + " only";
    return names[0] + " and " + names[1];
}

// getopt_long's code for kRunOptions[k]: above every character, so none is taken for a short
// option.
constexpr int kFirstRunOptionCode = 256;

// getopt_long's table: every run option, then --help (also -h), then the end mark.
const std::vector<option>& getoptTable() {
    static const std::vector<option> table = [] {
        std::vector<option> entries;
        int code = kFirstRunOptionCode;
        for (const RunOption& runOption : kRunOptions) {
            entries.push_back({runOption.name,
                               runOption.value != nullptr ? required_argument : no_argument,
                               nullptr, code++});
        }
        entries.push_back({"help", no_argument, nullptr, 'h'});
        entries.push_back({nullptr, 0, nullptr, 0});
        return entries;
    }();
    return table;
}

RunOptions parseOptions(int argc, char** argv, Command command) {
    RunOptions options;
    PulseChoice pulses;
    optind = 1;
    opterr = 0;  // our own messages, with the hint to --help
    for (;;) {
        const int code = getopt_long(argc, argv, ":h", getoptTable().data(), nullptr);
        if (code == -1) break;
        if (code == 'h') {
            options.help = true;
            return options;
        }
        if (code == '?') throw UsageError("unknown option '" + refusedArgument(argv) + "'");
        if (code == ':') throw UsageError("'" + refusedArgument(argv) + "' needs a value");
        const RunOption& runOption = kRunOptions[code - kFirstRunOptionCode];
        if (!runOption.takenByCommand(command)) {
            throw UsageError("--" + std::string(runOption.name) + " is an option of " +
                             takenElsewhere(runOption, command) + ", not of " +
                             commandName(command));
        }
        Parsed into{options, pulses};
        runOption.apply(runOption.name, optarg != nullptr ? optarg : "", into);
    }
    if (optind + 1 != argc) {
        throw UsageError(optind == argc ? "no ELF image given" : "give exactly one ELF image");
    }
    options.elf = argv[optind];
    finishPulses(pulses, options);
    sortIntervals(options.recordStartLow);
    for (const auto& [name, path] :
         {std::pair<const char*, const std::string&>{"plot", options.plotPath},
          {"plot-signals", options.signalPlotPath}}) {
        if (path.empty()) continue;
        if (path.find_first_of("\n\r") != std::string::npos) {
            throw UsageError(std::string("--") + name +
                             ": the file name must not contain a line break");
        }
        if (!plotFormatFor(path)) {
            throw UsageError(
                std::string("--") + name + " '" + path +
                "': the name must end in .png, .svg or .pdf, the format it is drawn in");
        }
    }
    if (!options.semihostingRoot.empty() && !options.semihosting) {
        throw UsageError(
            "--semihosting-root is the folder of --semihosting's file operations: give that too");
    }
    if (options.watchEveryGiven && options.watch.empty()) {
        throw UsageError("--watch-every is the interval of --watch's samples: give that too");
    }
    if (options.signalWindow && options.signalPlotPath.empty()) {
        throw UsageError("--plot-window is the window of --plot-signals: give that too");
    }
    if (options.signalWindow && options.signalWindow->to > options.seconds) {
        throw UsageError("--plot-window must end by the run's end (--seconds)");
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

RunOptions parseJtagRunOptions(int argc, char** argv) {
    return parseOptions(argc, argv, Command::Jtag);
}

namespace {

std::string pinText(board::Pin pin) {
    return "port " + std::to_string(pin.port) + " pin " + std::to_string(pin.pin);
}

std::string heading(Group group) {
    switch (group) {
        case Group::Time:
            return "time:";
        case Group::Pulses:
            return "pulses on the pulse input (" + pinText(board::kBoardWiring.pulseInput) +
                   "; without these options: no pulses):";
        case Group::RecordStartAndWrites:
            return "record-start input (" + pinText(board::kBoardWiring.recordStart) +
                   ") and host writes:";
        case Group::Outputs:
            return "outputs:";
        case Group::Faults:
            return "faults:";
        case Group::Semihosting:
            return "semihosting:";
        case Group::Pacing:
            return "pacing:";
    }
    return {};
}

// One option's lines: its spelling and value, its description from a column of its own.
void appendOptionLines(std::string& text, const std::string& spelling, std::string_view help) {
    constexpr std::size_t kHelpColumn = 28;
    std::string line = "  " + spelling;
    line.resize(std::max(kHelpColumn, line.size() + 2), ' ');
    for (;;) {
        const std::size_t end = help.find('\n');
        text += line;
        text += help.substr(0, end);
        text += '\n';
        if (end == std::string_view::npos) break;
        help.remove_prefix(end + 1);
        line.assign(kHelpColumn, ' ');
    }
}

}  // namespace

std::string optionsUsage(Command command) {
    std::string text;
    std::optional<Group> group;
    for (const RunOption& runOption : kRunOptions) {
        if (!runOption.takenByCommand(command)) continue;
        if (runOption.group != group) {
            group = runOption.group;
            text += heading(*group) + "\n";
        }
        // Built by appending: GCC 12 at -O3 raises a false -Wrestrict on `"--" + std::string(...)`.
        std::string spelling = "--";
        spelling += runOption.name;
        if (runOption.value != nullptr) {
            spelling += ' ';
            spelling += runOption.value;
        }
        appendOptionLines(text, spelling, runOption.help);
    }
    appendOptionLines(text, "-h, --help", "this text");
    return text;
}

namespace {

std::string usageText() {
    std::string text =
        "usage: pulseboard run [OPTIONS] ELF\n"
        "  runs the image on the virtual board for a simulated time with the given stimulus,\n"
        "  shows its progress, then a summary of the period steps, the record and the PWM\n"
        "  (an image without the firmware's variables: its stack, resets, faults and the\n"
        "  watched symbols)\n"
        "\n";
    text += optionsUsage(Command::Run);
    text +=
        "\n"
        "Progress goes to standard error, the summary to standard output.\n"
        "Exit status: 0 when the run went through, 1 when the image took a fault, stopped\n"
        "with a guest error or an output could not be made, 2 for bad options or an\n"
        "unloadable image; 130 after SIGINT (Ctrl-C) and 143 after SIGTERM, once the\n"
        "summary and the outputs of the run so far are written. With --semihosting, a\n"
        "program that exits gives its own exit status.\n";
    return text;
}

}  // namespace

const char* runUsage() {
    static const std::string text = usageText();
    return text.c_str();
}

}  // namespace pulseboard
