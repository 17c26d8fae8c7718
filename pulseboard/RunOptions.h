// The options of `pulseboard run`: how long to run the image, the stimulus, and where the
// record goes. Parsing is pure (no board, no files), so every bad input is refused before the
// board is built.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/stimulus/Waveform.h"

namespace pulseboard {

// A command-line mistake; the message says what was wrong. Exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Bounds that keep every time and frequency within what the board turns into cycles.
inline constexpr double kMaxSeconds = 86'400;  // a simulated day
inline constexpr double kMaxPulseHz = 12e6;    // an edge at every cycle of the 24 MHz clock

// The record-start input (board::kBoardWiring.recordStart) held low from `from` to `to` seconds.
struct LowInterval {
    double from = 0;
    double to = 0;
};

// A host write of one of the variables a host may write, as over the debug link.
struct VariableWrite {
    std::string name;  // "z", "t" or "o"
    std::uint32_t value = 0;
    double seconds = 0;
};

struct RunOptions {
    static constexpr double kFullRecordSeconds = 12.1;  // set-up plus 6000 windows of 2 ms

    std::string elf;
    double seconds = kFullRecordSeconds;
    bool secondsGiven = false;  // --seconds was on the command line
    // The pulse train on the pulse input; none: no pulses at all.
    std::optional<board::PulseProfile> pulses;
    std::string pulseText;  // the pulse option as given, for the summary
    std::vector<LowInterval> recordStartLow;
    std::vector<VariableWrite> writes;
    std::string csvPath;
    std::string plotPath;
    std::string vcdPath;         // a value change dump of the board's signals; empty: none
    std::string jsonPath;        // the summary as one JSON object
    std::string signalPlotPath;  // the pins and handlers over a window, drawn; empty: none
    std::optional<LowInterval> signalWindow;  // its window in seconds; none: the run's last 10 ms
    bool stopAtFault = false;                 // the run ends when the core enters a fault handler
    bool paced = true;  // --gdb and --jtag: simulated time keeps pace with the wall clock
    // Global symbols of any image to read at the end and, with --csv, to sample every
    // `watchEvery` seconds instead of writing the record.
    std::vector<std::string> watch;
    double watchEvery = 0.001;
    bool watchEveryGiven = false;
    // BKPT 0xAB calls served by the host; files only beneath `semihostingRoot` (empty: none).
    bool semihosting = false;
    std::string semihostingRoot;
    bool help = false;
};

// The commands that take these options; each option says which of them take it.
enum class Command { Run, Gdb, Jtag };

// Parses `run`'s arguments (args[0] is the word "run"). Throws UsageError.
RunOptions parseRunOptions(int argc, char** argv);

// Parses the options after `pulseboard --gdb` (args[0] is the port, checked by the caller):
// the stimulus, --vcd and --stop-at-fault of run, with the same meaning, the pacing, and the
// image; the rest of run's options are refused. Throws UsageError.
RunOptions parseGdbOptions(int argc, char** argv);

// Parses the options after `pulseboard --jtag PORT` (args[0] is the port): those of run but the
// ones only run and --gdb make, and the pacing. Throws UsageError.
RunOptions parseJtagRunOptions(int argc, char** argv);

// The text of `pulseboard run --help`.
const char* runUsage();

// The option lines of `command`'s usage text, in groups, as runUsage() lists run's.
std::string optionsUsage(Command command);

}  // namespace pulseboard
