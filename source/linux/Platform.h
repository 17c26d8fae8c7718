#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "ProgramOptions.h"

// The Linux platform layer: the configuration file beside the program path as invoked, and a
// start by fork, chdir and execv with a vector of separate arguments, nothing quoted.
class Platform {
  public:
    // Keeps argv[0] (not copied; it lives as long as the process) and collects the arguments from
    // index 1 on. Set the debug switch first: collecting them traces. From here on SIGPIPE is
    // ignored, so that output to a pipe nobody reads cannot end the launcher.
    Platform(int argc, char** argv);

    // argv[0] with ".ini" appended, not resolved. Empty when there is no program path (argc 0, or
    // an empty argv[0]), so that no configuration file is read.
    boost::filesystem::path GetINIFile() const;

    // Forks; the child changes into startDir and executes options' launcher with its arguments,
    // SIGPIPE back at its default.
    // True in the launcher's process once the child exists; false when fork fails, and false in
    // the child when chdir or execv fails (the child has then written the reason to stderr).
    bool SpawnQuillboardProcess(const ProgramOptions& options, boost::filesystem::path startDir);

    const std::vector<std::string>& GetAdditionalVMArgs() const { return additionalArgs; }
    std::string GetQuillboardExecutableName() const { return "Quillboard"; }
    bool NeedQuotes() const { return false; }

  private:
    const char* programPath;
    std::vector<std::string> additionalArgs;
};
