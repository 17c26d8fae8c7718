#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "ProgramOptions.h"

namespace LauncherUtil {

// Copies argv[firstIndex] .. argv[argc - 1] into a list, unchanged and in order; an empty list
// when firstIndex is not below argc. With the debug switch on it traces the arguments to standard
// output on one line that it leaves open and unflushed. Entries below argc must not be null.
// Both systems' Platform collect the launcher's own arguments with it.
std::vector<std::string> getAdditionalArgs(int argc, char** argv, int firstIndex);

}  // namespace LauncherUtil

// The platform layer: where the configuration file is, what the runtime's executable is called,
// whether paths are quoted, and how the runtime is started. One class for both systems; each
// build compiles one implementation: linux/Platform.cpp (fork, chdir and execv with a vector of
// separate arguments, nothing quoted) or windows/Platform.cpp (CreateProcessA with one command
// line, composed paths quoted).
class Platform {
  public:
    // Finds the configuration file and collects the arguments from index 1 on. Set the debug
    // switch first: collecting them traces. On Linux SIGPIPE is ignored from here on, so that
    // output to a pipe nobody reads cannot end the launcher.
    Platform(int argc, char** argv);

    // Linux: argv[0] with ".ini" appended, not resolved; empty when there is no program path
    // (argc 0, or an empty argv[0]). Windows: the launcher's own module file name with its
    // extension replaced by ".ini"; empty when the name could not be read in full (the call
    // failed or the path was cut). Empty means that no configuration file is read.
    boost::filesystem::path GetINIFile() const { return iniFile; }

    // Starts options' launcher with its arguments in startDir.
    // Linux: forks; the child changes into startDir and executes the launcher, SIGPIPE back at
    // its default. True in the launcher's process once the child exists; false when fork fails,
    // and false in the child when chdir or execv fails (the child has then written the reason to
    // stderr).
    // Windows: one command line for CreateProcessA; true when the process was created. Writes
    // nothing but the debug trace (with the system's reason when the start fails); keeps no
    // handle to the child.
    bool SpawnQuillboardProcess(const ProgramOptions& options, boost::filesystem::path startDir);

    const std::vector<std::string>& GetAdditionalVMArgs() const { return additionalArgs; }
    // "Quillboard" on Linux, "Quillboard.exe" on Windows.
    std::string GetQuillboardExecutableName() const;
    // Whether the options record quotes the paths it composes: on Windows only.
    bool NeedQuotes() const;

  private:
    boost::filesystem::path iniFile;
    std::vector<std::string> additionalArgs;
};
