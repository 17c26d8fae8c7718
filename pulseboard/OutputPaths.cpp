#include "pulseboard/OutputPaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pulseboard/RunReport.h"

namespace pulseboard {
namespace {

void checkOne(const char* option, const std::string& path) {
    if (path.empty()) return;
    // A new file is made and removed again; an existing one is only opened, not truncated.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool created = fd >= 0;
    if (!created && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        throw OutputError(std::string("--") + option + ": cannot write " + path + ": " +
                          std::strerror(errno));
    }
    static_cast<void>(::close(fd));
    if (created) static_cast<void>(::unlink(path.c_str()));
}

}  // namespace

void checkOutputPaths(const RunOptions& options) {
    checkOne("csv", options.csvPath);
    checkOne("plot", options.plotPath);
    checkOne("plot-signals", options.signalPlotPath);
    checkOne("json", options.jsonPath);
}

}  // namespace pulseboard
