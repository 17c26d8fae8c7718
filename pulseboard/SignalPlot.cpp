#include "pulseboard/SignalPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pulseboard/GnuplotPlot.h"
#include "pulseboard/RunReport.h"

namespace pulseboard {
namespace {

constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kRowHeight = 1.5;  // a level of 1 and a gap

std::uint64_t nanoseconds(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * kNanosecondsPerSecond));
}

// A handler's row, by its exception number (16 + IRQ), named for the interrupts the image serves.
std::string handlerRow(std::uint64_t exception) {
    switch (exception) {
        case 24:
            return "timer 0 handler (24)";
        case 28:
            return "timer 2 handler (28)";
        case 54:
            return "pulse handler (54)";
        default:
            return "exception " + std::to_string(exception);
    }
}

// The rows' order: the pins first, then the handlers by their labels.
int rank(const std::string& row) {
    if (row.rfind("pulse_input", 0) == 0) return 0;
    if (row.rfind("pwm_output", 0) == 0) return 1;
    return 2;
}

}  // namespace

SignalPlot::SignalPlot(double fromSeconds, double toSeconds)
    : from_(nanoseconds(fromSeconds)), to_(nanoseconds(toSeconds)) {}

void SignalPlot::change(const std::string& name, std::uint64_t value, std::uint64_t at) {
    if (name.rfind("pulse_input", 0) == 0 || name.rfind("pwm_output", 0) == 0) {
        step(name, at, value != 0 ? 1 : 0);
    } else if (name == "active_exception") {
        if (lastException_ != 0) step(handlerRow(lastException_), at, 0);
        if (value != 0) step(handlerRow(value), at, 1);
        lastException_ = value;
    }
}

void SignalPlot::step(const std::string& row, std::uint64_t at, unsigned level) {
    Steps& steps = rows_[row];
    const unsigned before = levels_.contains(row) ? levels_[row] : 0;
    levels_[row] = level;
    if (at > to_) return;
    if (at <= from_) {
        steps.assign(1, {from_, level});  // the level the window opens with
        return;
    }
    if (steps.empty()) steps.push_back({from_, before});
    steps.push_back({at, level});
}

std::string SignalPlot::script(const std::string& path) const {
    std::vector<std::string> order;
    for (const auto& [row, steps] : rows_) order.push_back(row);
    std::stable_sort(order.begin(), order.end(),
                     [](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    std::string text;
    std::string plot = "plot ";
    std::string tics = "set ytics (";
    char line[96];
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::string& row = order[k];
        const Steps& steps = rows_.at(row);
        // From the top down in the listed order.
        const double base = static_cast<double>(order.size() - 1 - k) * kRowHeight;
        text += "$row" + std::to_string(k) + " << EOD\n";
        unsigned level = steps.empty() ? levels_.at(row) : steps.front().second;
        if (steps.empty()) {
            std::snprintf(line, sizeof line, "%.9f %.2f\n", static_cast<double>(from_) / 1e9,
                          base + level);
            text += line;
        }
        for (const auto& [at, value] : steps) {
            level = value;
            std::snprintf(line, sizeof line, "%.9f %.2f\n", static_cast<double>(at) / 1e9,
                          base + value);
            text += line;
        }
        std::snprintf(line, sizeof line, "%.9f %.2f\n", static_cast<double>(to_) / 1e9,
                      base + level);
        text += line;
        text += "EOD\n";
        std::snprintf(line, sizeof line, "%.2f", base + 0.5);
        tics += (k > 0 ? ", " : "") + gnuplotQuoted(row) + " " + line;
        plot += (k > 0 ? ", " : "") + std::string("$row") + std::to_string(k) +
                " using 1:2 with steps linewidth 1.5";
    }
    text += plotFormatFor(path).value_or("set terminal png size 1200,600") + "\n";
    text += "set termoption noenhanced\n";  // the names' underscores as they are
    text += "set output " + gnuplotQuoted(path) + "\n";
    text += "set title 'signals on the virtual board'\n";
    text += "set xlabel 'time since reset (s)'\n";
    std::snprintf(line, sizeof line, "set xrange [%.9f:%.9f]\n", static_cast<double>(from_) / 1e9,
                  static_cast<double>(to_) / 1e9);
    text += line;
    std::snprintf(line, sizeof line, "set yrange [-0.5:%.2f]\n",
                  static_cast<double>(order.size()) * kRowHeight);
    text += line;
    text += tics + ")\n";
    text += "set grid xtics\nunset key\n";
    text += plot + "\n";
    text += "set output\n";
    return text;
}

void SignalPlot::draw(const std::string& path) const {
    if (rows_.empty()) throw OutputError("--plot-signals: no signal changed in the run");
    runGnuplotScript(script(path), path);
}

}  // namespace pulseboard
