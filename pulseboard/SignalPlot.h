// `pulseboard run --plot-signals FILE`: the pulse input, the PWM output and the handlers that ran
// over a window of simulated time, drawn by gnuplot as one row of steps each, for a person
// without a waveform viewer. It follows the signal trace's changes (SignalTrace.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pulseboard {

class SignalPlot {
  public:
    // The window in seconds of simulated time.
    SignalPlot(double fromSeconds, double toSeconds);

    // A change of the trace (its variable's name, value and time in ns), as VcdWriter tells it.
    void change(const std::string& name, std::uint64_t value, std::uint64_t nanoseconds);

    // The gnuplot script that draws the window into `path` (its format by its extension).
    std::string script(const std::string& path) const;
    // Draws it. Throws OutputError.
    void draw(const std::string& path) const;

  private:
    // A row's steps: (ns, level) from the window's start, the level there first.
    using Steps = std::vector<std::pair<std::uint64_t, unsigned>>;
    void step(const std::string& row, std::uint64_t nanoseconds, unsigned level);

    std::uint64_t from_, to_;
    std::map<std::string, unsigned> levels_;  // each row's level at the last change
    std::map<std::string, Steps> rows_;
    std::uint64_t lastException_ = 0;
};

}  // namespace pulseboard
