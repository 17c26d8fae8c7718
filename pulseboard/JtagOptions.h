// The options of `pulseboard --jtag PORT [OPTIONS] ELF`: the port, the pacing, and the stimulus
// and outputs of `pulseboard run`, parsed by its own parser. Pure, like it.
#pragma once

#include <cstdint>

#include "pulseboard/RunOptions.h"

namespace pulseboard {

struct JtagOptions {
    std::uint16_t port = 0;  // 0: any free port
    bool paced = true;
    RunOptions run;  // run.secondsGiven: end when they are up; otherwise run until stopped
};

// args[0] is the word "--jtag". Throws UsageError; run.help when help was asked for.
JtagOptions parseJtagOptions(int argc, char** argv);

// The text of `pulseboard --jtag --help` (followed by optionsUsage(Command::Jtag)).
const char* jtagUsage();

}  // namespace pulseboard
