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
    // The C runtime reads the program name up to the next quote and knows no backslash escapes
    // there, so the path is wrapped as it is.
    return needQuotes ? "\"" + launcherPath + "\"" : launcherPath;
}

void ProgramOptions::parseAdditionalArgs(const std::vector<std::string>& additionalArgs) {
    for (const std::string& arg : additionalArgs) {
        vmArgs.push_back(arg);
        ++additionalArgCount;
    }
}

std::string ProgramOptions::quoted(const std::string& value) const {
    if (!needQuotes) {
        return value;
    }
    // Backslashes are literal to the C runtime unless a double quote follows them, so only the
    // run that meets the closing quote is doubled; otherwise "C:\dir\" would escape its quote.
    std::size_t trailing = 0;
    while (trailing < value.size() && value[value.size() - 1 - trailing] == '\\') {
        ++trailing;
    }
    return "\"" + value + std::string(trailing, '\\') + "\"";
}
