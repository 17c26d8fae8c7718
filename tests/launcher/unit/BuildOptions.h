#pragma once

#include <optional>
#include <string>
#include <vector>

// What a ProgramOptions record is built from in these tests, with the worked example's values
// as defaults: current directory /opt/tools/apps/demo, runtime folder /opt/tools/eclipse.
struct OptionsInput {
    std::optional<std::string> configText;  // nothing: there is no configuration file
    std::string executableName = "Quillboard";
    std::string currentDir = "/opt/tools/apps/demo";
    std::string runtimeDir = "/opt/tools/eclipse";
    bool needQuotes = false;
    std::vector<std::string> additionalArgs;
    bool debug = false;
};

// The record's results and what its construction wrote to the standard streams.
struct BuiltOptions {
    std::string launcher;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    std::string iniFile;  // where the configuration file was (or would have been)
};

// Writes the configuration text (if any) to a file in a fresh temporary folder and builds a
// ProgramOptions record from it and the other inputs, capturing std::cout and std::cerr.
BuiltOptions buildOptions(const OptionsInput& input);

// "--launcher.appendVmargs", "-vmargs", then the given arguments.
std::vector<std::string> withFixedArgs(const std::vector<std::string>& rest);
