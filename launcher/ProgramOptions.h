#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// What to start: the runtime executable's path and the arguments that follow it. The constructor
// does all the work (fixed leading arguments, configuration file, the launcher's own arguments);
// afterwards the record is only read. A standard exception while the file is read or the
// arguments are appended is reported on standard error and leaves the list as far as it got.
class ProgramOptions {
  public:
    // iniFile: configuration-file path; executableName: the runtime's file name, appended to
    // runtimeDir; currentDirectory: base for relative path properties and source of the default
    // web application name; quotePaths: wrap composed paths in double quotes; additionalArgs: the
    // launcher's own arguments, appended last.
    ProgramOptions(const std::string& iniFile, const std::string& executableName,
                   const boost::filesystem::path& currentDirectory,
                   const boost::filesystem::path& runtimeDir, bool quotePaths,
                   const std::vector<std::string>& additionalArgs);
    ProgramOptions(const ProgramOptions&) = delete;
    ProgramOptions& operator=(const ProgramOptions&) = delete;

    // The child's arguments after the executable. The strings live as long as the record.
    const std::vector<std::string>& GetVMArgs() const { return vmArgs; }

    // The executable path, between double quotes when quoting is on.
    std::string GetLauncher() const;

    // How many entries at the end of GetVMArgs are the launcher's own arguments: all of them,
    // or only those appended before a standard exception cut the construction short. The
    // Windows layer quotes exactly these for the runtime's command line.
    std::size_t GetAdditionalArgCount() const { return additionalArgCount; }

  private:
    // Reads the configuration file (ConfigFile.cpp); a missing or unreadable file counts as empty.
    void parseConfigFile(const std::string& iniFile);
    void parseAdditionalArgs(const std::vector<std::string>& additionalArgs);

    // Splits a line at its first "="; without one the whole line is the key and the value empty.
    static std::pair<std::string, std::string> getKeyValue(const std::string& line);
    // Joins a relative value to currentDir; an absolute one comes back unchanged.
    std::string fixRelativePath(const std::string& value) const;
    // Resolves value in place and appends key=value (value quoted when quoting is on).
    void addVMArgFromConfigFile(std::string& value, const std::string& key);
    // Handles one line of the VM-argument section.
    void addSectionLine(const std::string& line);
    // A composed value as the runtime's C runtime must read it back: with quoting on, between
    // double quotes, its trailing backslashes doubled; unchanged otherwise.
    std::string quoted(const std::string& value) const;

    std::vector<std::string> vmArgs;
    bool webAppSet;
    std::string launcherPath;
    std::string defaultWebApp;
    boost::filesystem::path currentDir;
    bool needQuotes;
    std::size_t additionalArgCount;
};
