// Draws the latest record's rate over time into a PNG with gnuplot (Debian's gnuplot-nox),
// run as a program on a script written for it; the data travel inside the script.
#pragma once

#include <string>

#include "pulseboard/RunReport.h"

namespace pulseboard {

// The gnuplot script that draws `record` into `pngPath`.
std::string gnuplotScript(const std::string& pngPath, const Record& record);

// Runs gnuplot on the script and checks that it succeeded. Throws OutputError, with a hint to
// install gnuplot-nox when there is no gnuplot.
void plotRecord(const std::string& pngPath, const Record& record);

}  // namespace pulseboard
