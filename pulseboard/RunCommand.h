// `pulseboard run [OPTIONS] ELF`: runs the image for a simulated time with a stimulus and shows
// what a person watching the board wants to see (see runUsage()).
#pragma once

namespace pulseboard {

// argv[0] is the word "run". Returns the exit status: 0 done, 1 the run or an output failed,
// 2 bad options or an unloadable image.
int runCommand(int argc, char** argv);

}  // namespace pulseboard
