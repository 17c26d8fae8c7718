#include "ProgramOptions.h"

#include <exception>
#include <iostream>

#include "Options.h"

ProgramOptions::ProgramOptions(const std::string& iniFile, const std::string& executableName,
                               const boost::filesystem::path& currentDirectory,
                               const boost::filesystem::path& runtimeDir, bool quotePaths,
                               const std::vector<std::string>& additionalArgs)
    : webAppSet(false),
      launcherPath((runtimeDir / executableName).string()),
      defaultWebApp(currentDirectory.filename().string()),
      currentDir(currentDirectory),
      needQuotes(quotePaths),
      additionalArgCount(0) {
    vmArgs.push_back(VMARGSAPPEND);
    vmArgs.push_back(VMARGS);
    try {
        parseConfigFile(iniFile);
        parseAdditionalArgs(additionalArgs);
    } catch (const std::exception& e) {
        // The runtime is still started, with the list as far as it got.
        std::cerr << "Exception: " << e.what() << std::endl;
    }
}

std::string ProgramOptions::GetLauncher() const {
    return quoted(launcherPath);
}

void ProgramOptions::parseAdditionalArgs(const std::vector<std::string>& additionalArgs) {
    for (const std::string& arg : additionalArgs) {
        vmArgs.push_back(arg);
        ++additionalArgCount;
    }
}

std::string ProgramOptions::quoted(const std::string& text) const {
    return needQuotes ? "\"" + text + "\"" : text;
}
