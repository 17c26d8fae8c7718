#include "pulseboard/JtagOptions.h"

#include <cstring>
#include <string>

namespace pulseboard {
namespace {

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
    // The run options' parser sees the port where it expects the command's name.
    options.run = parseJtagRunOptions(argc - 1, argv + 1);
    options.paced = options.run.paced;
    return options;
}

const char* jtagUsage() {
    return "usage: pulseboard --jtag PORT [OPTIONS] ELF\n"
           "  runs the image with the stimulus of the run options while a JTAG probe (OpenOCD's\n"
           "  remote_bitbang adapter) reads and writes memory on 127.0.0.1:PORT (0: any free\n"
           "  port, printed) without halting the core, and a core debugger halts, steps and\n"
           "  stops it at breakpoints through its debug registers: see scripts/openocd/ and\n"
           "  scripts/pulsetach-monitor. Simulated time keeps pace with the wall clock, as on a\n"
           "  device, and stands still while the core is halted; --unpaced runs as fast as the\n"
           "  board goes. It ends on SIGINT or SIGTERM (exit status 0), or when the\n"
           "  --seconds given are up (none: it runs until stopped), then prints the summary of\n"
           "  `pulseboard run` and writes its --csv and --plot outputs from the board's own\n"
           "  record.\n"
           "\n"
           "The options, with the meaning they have for pulseboard run:\n";
}

}  // namespace pulseboard
