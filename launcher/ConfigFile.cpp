// The configuration-file reader of ProgramOptions: a header in which only the "launcher" key
// counts, then one VM argument per line after the "-vmargs" line.
#include <iostream>
#include <memory>

#include "ConfigFileSource.h"
#include "ConfigLines.h"
#include "DebugSwitch.h"
#include "Options.h"
#include "ProgramOptions.h"

namespace {

bool isPathProperty(const std::string& key) {
    return key == Options::InitScript || key == Options::ConfigFile || key == Options::ProgramFile;
}

// The next line that is not too long; false at the end of the file.
bool nextLine(ConfigLines& lines, std::string& line, const std::string& iniFile) {
    for (;;) {
        switch (lines.next(line)) {
            case ConfigLines::Next::Line:
                return true;
            case ConfigLines::Next::End:
                return false;
            case ConfigLines::Next::TooLong:
                if (QBL_DBG_ENABLE) {
                    std::cout << "Skipping line " << lines.lineNumber() << " of " << iniFile
                              << ": longer than " << ConfigLines::kMaxLineLength << " bytes"
                              << std::endl;
                }
                break;
        }
    }
}

}  // namespace

void ProgramOptions::parseConfigFile(const std::string& iniFile) {
    const std::unique_ptr<std::streambuf> source = openConfigFile(iniFile);
    if (source == nullptr && QBL_DBG_ENABLE) {
        std::cout << "Unable to properly open and parse file " << iniFile << std::endl;
    }
    // Without a source there are no lines, so both loops end at their first read.
    ConfigLines lines(source.get());
    bool inVmArgs = false;
    std::string line;
    while (nextLine(lines, line, iniFile)) {
        const auto [key, value] = getKeyValue(line);
        if (key == Options::Lanucher) {
            launcherPath = value;
            break;
        }
        if (line == VMARGS) {
            inVmArgs = true;
            break;
        }
    }
    // After a "launcher" line the header goes on, unread, up to the next "-vmargs" line.
    while (nextLine(lines, line, iniFile)) {
        if (inVmArgs) {
            addSectionLine(line);
        }
        if (line == VMARGS) {
            inVmArgs = true;
        }
    }
    if (!webAppSet) {
        vmArgs.push_back(Options::WebApp + "=" + quoted(defaultWebApp));
        webAppSet = true;
    }
}

void ProgramOptions::addSectionLine(const std::string& line) {
    auto [key, value] = getKeyValue(line);
    if (key == Options::WebApp) {
        webAppSet = true;
        vmArgs.push_back(line);
    } else if (isPathProperty(key)) {
        addVMArgFromConfigFile(value, key);
    } else if (!line.empty()) {
        vmArgs.push_back(line);
    }
}

std::pair<std::string, std::string> ProgramOptions::getKeyValue(const std::string& line) {
    const std::string::size_type equals = line.find('=');
    if (equals == std::string::npos) {
        return {line, std::string()};
    }
    return {line.substr(0, equals), line.substr(equals + 1)};
}

std::string ProgramOptions::fixRelativePath(const std::string& value) const {
    const boost::filesystem::path valuePath(value);
    if (valuePath.is_absolute()) {
        return valuePath.string();
    }
    // Lexical join only: "." and ".." stay, and the file system is not consulted.
    return (currentDir / valuePath).string();
}

void ProgramOptions::addVMArgFromConfigFile(std::string& value, const std::string& key) {
    value = fixRelativePath(value);
    vmArgs.push_back(key + "=" + quoted(value));
}
