// Draws the latest record's rate over time into a PNG, SVG or PDF with gnuplot (Debian's
// gnuplot-nox), run as a program on a script written for it; the data travel inside the script.
#pragma once

#include <optional>
#include <string>

#include "pulseboard/RunReport.h"

namespace pulseboard {

// The gnuplot terminal line ("set terminal ...") for a file name by its extension (.png, .svg,
// .pdf, in any case); nothing for another name.
std::optional<std::string> plotFormatFor(const std::string& path);

// A gnuplot string in single quotes, where only the quote itself needs escaping (doubled).
std::string gnuplotQuoted(const std::string& text);

// Runs gnuplot on `script` and checks that it succeeded; `what` names the drawing in messages.
// Throws OutputError, with a hint to install gnuplot-nox when there is no gnuplot.
void runGnuplotScript(const std::string& script, const std::string& what);

// The gnuplot script that draws `record` into `path`, in the format its name gives.
std::string gnuplotScript(const std::string& path, const Record& record);

// Runs gnuplot on the script and checks that it succeeded. Throws OutputError, with a hint to
// install gnuplot-nox when there is no gnuplot.
void plotRecord(const std::string& path, const Record& record);

}  // namespace pulseboard
