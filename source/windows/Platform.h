#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "ProgramOptions.h"

// The Windows platform layer: the configuration file beside the launcher's own executable, and a
// start by CreateProcessA with one command line, composed paths quoted.
class Platform {
  public:
    // Reads the launcher's own module file name and collects the arguments from index 1 on.
    // Set the debug switch first: collecting them traces.
    Platform(int argc, char** argv);

    // The module file name with its extension replaced by ".ini". Empty when the name could not
    // be read in full (the call failed or the path was cut), so that no configuration file is read.
    boost::filesystem::path GetINIFile() const;

    // Starts options' launcher with its arguments as one command line, in startDir; true when
    // the process was created. Writes nothing but the debug trace (with the system's reason when
    // the start fails); keeps no handle to the child.
    bool SpawnQuillboardProcess(const ProgramOptions& options, boost::filesystem::path startDir);

    const std::vector<std::string>& GetAdditionalVMArgs() const { return additionalArgs; }
    std::string GetQuillboardExecutableName() const { return "Quillboard.exe"; }
    bool NeedQuotes() const { return true; }

  private:
    static constexpr unsigned long kModuleFileNameCapacity = 1024;

    char moduleFileName[kModuleFileNameCapacity];
    // GetModuleFileNameA's result: 0 when it failed, the capacity when it cut the path.
    unsigned long moduleFileNameLength;
    std::vector<std::string> additionalArgs;
};
