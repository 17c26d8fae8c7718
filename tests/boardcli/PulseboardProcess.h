// Runs the real pulseboard binary and collects what it wrote and its exit status; and a scratch
// folder for its output files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace boardcli {

struct ProcessResult {
    int status = -1;  // exit status; -1 if the process did not exit normally
    std::string out, err;
};

// `pulseboard ARGS...`; `environment` replaces the inherited one when it is not empty.
ProcessResult runPulseboard(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment = {});

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);

}  // namespace boardcli
