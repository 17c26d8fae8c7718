// The output files of a run, checked before it starts: a long run must not end in "cannot
// write" for a name that could never have been written.
#pragma once

#include "pulseboard/RunOptions.h"

namespace pulseboard {

// Checks that each output the options name (--csv, --plot, --plot-signals, --json) can be
// created or written, leaving an existing file as it is and no new one behind. Throws
// OutputError naming the option, the file and the cause.
void checkOutputPaths(const RunOptions& options);

}  // namespace pulseboard
