#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qbtest {

// What a stand-in runtime saw of its own start: argument vector, working directory, the file
// that was executed, its process id, the environment and what it inherited for SIGPIPE.
struct RuntimeRecord {
    std::vector<std::string> argv;
    int processId = 0;
    std::string workingDirectory;
    std::string executable;
    std::vector<std::string> environment;
    // What SIGPIPE does in the runtime: "default", "ignored" or "caught".
    std::string brokenPipeSignal;

    // The value of an environment variable, or nothing when it was not set.
    std::optional<std::string> variable(const std::string& name) const;
};

// The file format is a sequence of fields "<tag> <length>\n<bytes>\n", so that any bytes,
// line ends included, survive. Both throw std::runtime_error on a file they cannot handle.
void writeRuntimeRecord(const std::filesystem::path& file, const RuntimeRecord& record);
RuntimeRecord readRuntimeRecord(const std::filesystem::path& file);

}  // namespace qbtest
