// `pulseboard --jtag PORT [OPTIONS] ELF`: the board runs the image in time with a
// stimulus while a JTAG probe reads and writes its memory through the debug port, as a probe's
// memory access port does on a running device (see jtagUsage()).
#pragma once

namespace pulseboard {

// argv[0] is the word "--jtag". Returns the exit status: 0 when it was stopped or its time was
// up, 1 when the port could not be had, the image stopped with a guest error or an output could
// not be made, 2 for bad options or an unloadable image.
int jtagCommand(int argc, char** argv);

}  // namespace pulseboard
