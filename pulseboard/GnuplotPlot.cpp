#include "pulseboard/GnuplotPlot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace pulseboard {
namespace {

[[noreturn]] void plotFailed(const std::string& what, int error) {
    throw OutputError("plot: " + what +
                      (error != 0 ? std::string(": ") + std::strerror(error) : ""));
}

// The script in a temporary file of our own, removed when it goes out of scope.
class ScriptFile {
  public:
    explicit ScriptFile(const std::string& text) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pulseboard-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) plotFailed("cannot create a temporary file for the gnuplot script", errno);
        path_ = pattern;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                const int error = errno;
                static_cast<void>(::close(fd));
                plotFailed("cannot write the gnuplot script " + path_, error);
            }
            done += static_cast<std::size_t>(written);
        }
        if (::close(fd) != 0) plotFailed("cannot write the gnuplot script " + path_, errno);
    }
    ~ScriptFile() { static_cast<void>(::unlink(path_.c_str())); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Runs `gnuplot SCRIPT` with our standard streams; its exit status, or -1 if it was killed.
int runGnuplot(const std::string& script) {
    char program[] = "gnuplot";
    std::string scriptArgument = script;
    char* argv[] = {program, scriptArgument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
    if (spawned == ENOENT) {
        plotFailed("gnuplot is not installed (Debian package gnuplot-nox; ./run setup installs it)",
                   0);
    }
    if (spawned != 0) plotFailed("cannot start gnuplot", spawned);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) plotFailed("cannot wait for gnuplot", errno);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<std::string> plotFormatFor(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png") return "set terminal png size 1200,600";
    if (extension == ".svg") return "set terminal svg size 1200,600 background '#ffffff'";
    if (extension == ".pdf") return "set terminal pdfcairo size 10in,5in";
    return std::nullopt;
}

void runGnuplotScript(const std::string& script, const std::string& what) {
    const ScriptFile file(script);
    const int status = runGnuplot(file.path());
    if (status != 0) {
        plotFailed("gnuplot failed (exit status " + std::to_string(status) + ") drawing " + what,
                   0);
    }
}

std::string gnuplotScript(const std::string& path, const Record& record) {
    std::string script;
    script += "$rate << EOD\n";
    char line[64];
    for (std::size_t k = 0; k < record.samples.size(); ++k) {
        std::snprintf(line, sizeof line, "%.6f %.9g\n", record.samples[k].seconds,
                      static_cast<double>(record.rates[k]));
        script += line;
    }
    script += "EOD\n";
    std::snprintf(line, sizeof line, "%zu samples", record.samples.size());
    script += plotFormatFor(path).value_or("set terminal png size 1200,600") + "\n";
    script += "set output " + gnuplotQuoted(path) + "\n";
    script += "set title " +
              gnuplotQuoted(std::string("pulsetach record on the virtual board: ") + line +
                            (record.complete ? ", complete" : "")) +
              "\n";
    script += "set xlabel 'time since reset (s)'\n";
    script += "set ylabel 'rate y (edges per minute / 4096)'\n";
    script += "set grid\n";
    script += "set autoscale xfix\n";
    script += "set yrange [0:*]\n";
    script += "unset key\n";
    script += "plot $rate using 1:2 with lines linewidth 1.5\n";
    script += "set output\n";
    return script;
}

void plotRecord(const std::string& path, const Record& record) {
    if (record.samples.empty()) plotFailed("the run recorded no samples to draw", 0);
    runGnuplotScript(gnuplotScript(path, record), path);
}

std::string gnuplotQuoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        result += c;
        if (c == '\'') result += '\'';
    }
    return result + "'";
}

}  // namespace pulseboard
