#include "pulseboard/JtagOptions.h"

#include <cstring>
#include <string>
#include <vector>

namespace pulseboard {
namespace {

constexpr const char* kUnpaced = "--unpaced";

bool isHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

// A decimal port number, 0 to 65535.
std::uint16_t parsePort(const std::string& text) {
    unsigned long value = 0;
    const bool digits = !text.empty() && text.size() <= 5 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (digits) value = std::stoul(text);
    if (!digits || value > 65535) {
        throw UsageError("--jtag takes a port number from 0 to 65535, not '" + text + "'");
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

JtagOptions parseJtagOptions(int argc, char** argv) {
    JtagOptions options;
    if (argc < 2) throw UsageError("--jtag needs a port number and an ELF image");
    if (isHelp(argv[1])) {
        options.run.help = true;
        return options;
    }
    options.port = parsePort(argv[1]);
    int next = 2;
    // Only right after the port, so that no value of a run option can be taken for it.
    if (next < argc && std::strcmp(argv[next], kUnpaced) == 0) {
        options.paced = false;
        ++next;
    }
    std::vector<char*> runArguments{argv[0]};
    runArguments.insert(runArguments.end(), argv + next, argv + argc);
    runArguments.push_back(nullptr);
    options.run = parseRunOptions(static_cast<int>(runArguments.size() - 1), runArguments.data());
    // Outputs of run that this command does not make are refused rather than silently dropped.
    if (!options.run.vcdPath.empty()) {
        throw UsageError("--vcd is an option of run and --gdb, not of --jtag");
    }
    if (!options.run.jsonPath.empty()) {
        throw UsageError("--json is an option of run, not of --jtag");
    }
    // The probe's debugger halts at a fault itself if it asks to, with DEMCR's vector catch.
    if (options.run.stopAtFault) {
        throw UsageError("--stop-at-fault is an option of run and --gdb, not of --jtag");
    }
    return options;
}

const char* jtagUsage() {
    return "usage: pulseboard --jtag PORT [--unpaced] [RUN OPTIONS] ELF\n"
           "  runs the image with the stimulus of the run options while a JTAG probe (OpenOCD's\n"
           "  remote_bitbang adapter) reads and writes memory on 127.0.0.1:PORT (0: any free\n"
           "  port, printed) without halting the core, and a core debugger halts, steps and\n"
           "  stops it at breakpoints through its debug registers: see scripts/openocd/ and\n"
           "  scripts/pulsetach-monitor. Simulated time keeps pace with the wall clock, as on a\n"
           "  device, and stands still while the core is halted; --unpaced (right after PORT)\n"
           "  runs as fast as the board goes. It ends on SIGINT or SIGTERM, or when the\n"
           "  --seconds given are up (none: it runs until stopped), then prints the summary of\n"
           "  `pulseboard run` and writes its --csv and --plot outputs from the board's own\n"
           "  record.\n"
           "\n"
           "The run options:\n";
}

}  // namespace pulseboard
