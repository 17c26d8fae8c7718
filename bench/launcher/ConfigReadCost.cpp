// Configuration-file reading: builds the options record, in this process, from generated files
// of typical lines (plain arguments, path properties, padded and blank lines).
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ProgramOptions.h"

namespace bench {

namespace {

// Writes two fixed header lines and then fills up to the requested total, so 1000 gives 998
// template lines; a count below 2 still yields the two header lines. The counter starts at 2 and
// picks templates modulo 8, so the first one used is the padded log-level line.
void writeConfig(const std::filesystem::path& file, int lines) {
    static const char* const kLines[] = {
        "-Xmx512m",
        "-Dqb.appProgramFile=firmware/demo.out",
        "   -Dlog.level=fine\t",
        "-Dqb.appInitScript=/opt/scripts/init.js",
        "",
        "-Dqb.appConfigFile=settings/app.json\r",
        "-Dsome.long.property.name=a value with blanks in it",
        "-Dqb.webApp=demo",
    };
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "launcher=/opt/tools/eclipse/Quillboard\n-vmargs\n";
    for (int line = 2; line < lines; ++line) {
        out << kLines[static_cast<std::size_t>(line) % std::size(kLines)] << '\n';
    }
    // Closing flushes the buffered text, so the stream check after it also catches a write that
    // fails only at the end, such as on a full disk.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

double medianReadSeconds(const std::filesystem::path& file, int repetitions) {
    std::vector<double> seconds;
    std::size_t argumentCount = 0;
    for (int repetition = 0; repetition <= repetitions; ++repetition) {
        const Clock::time_point start = Clock::now();
        // Only construction is timed: the elapsed time is taken before the arguments are counted
        // and before the record is destroyed at the end of the pass.
        const ProgramOptions options(file.string(), "Quillboard", "/opt/tools/apps/demo",
                                     "/opt/tools/eclipse", false, {});
        const double elapsed = secondsSince(start);
        argumentCount = options.GetVMArgs().size();
        if (repetition > 0) seconds.push_back(elapsed);  // the first one warms the cache
    }
    if (argumentCount < 2) throw std::runtime_error("the record came out empty");
    return median(seconds);
}

}  // namespace

void measureConfigReadCost(const std::filesystem::path& scratch,
                           const std::vector<int>& lineCounts) {
    std::printf("configuration file read (options record built in-process; median)\n");
    std::vector<double> perLine;
    for (const int lines : lineCounts) {
        const std::filesystem::path file = scratch / ("config-" + std::to_string(lines) + ".ini");
        writeConfig(file, lines);
        // Both counts are odd, so one middle sample exists; the long files get fewer passes to
        // keep the total time down.
        const int repetitions = lines >= 100000 ? 15 : 301;
        const double seconds = medianReadSeconds(file, repetitions);
        perLine.push_back(seconds / lines);
        std::printf("  %7d lines  %10.3f ms  %7.1f ns/line  (%d runs)\n", lines, seconds * 1e3,
                    seconds / lines * 1e9, repetitions);
    }
    // The first count is the baseline, so a single count prints no ratio. A ratio near 1 means the
    // cost grows linearly with the file's length.
    for (std::size_t index = 1; index < perLine.size(); ++index) {
        std::printf("  per-line cost ratio, %d lines against %d lines: %.2f\n", lineCounts[index],
                    lineCounts[0], perLine[index] / perLine[0]);
    }
}

}  // namespace bench
