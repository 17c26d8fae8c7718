/*
 * Builds one options record from a test's inputs and copies its results into a plain struct, so a
 * test can go on comparing them once the record, the captures and the switch setting have gone out
 * of scope.
 */
#include "BuildOptions.h"

#include <iostream>

#include "DebugSwitchScope.h"
#include "Files.h"
#include "ProgramOptions.h"
#include "StreamCapture.h"
#include "TempDir.h"

BuiltOptions buildOptions(const OptionsInput& input) {
    const qbtest::TempDir folder;
    const std::filesystem::path iniFile = folder.path() / "launcher.ini";
    if (input.configText) qbtest::writeFile(iniFile, *input.configText);

    const DebugSwitchScope debug(input.debug);
    BuiltOptions built;
    built.iniFile = iniFile.string();
    // Both captures start before the record is built, because the output under test is written
    // during construction.
    const qbtest::StreamCapture out(std::cout);
    const qbtest::StreamCapture err(std::cerr);
    const ProgramOptions options(built.iniFile, input.executableName, input.currentDir,
                                 input.runtimeDir, input.needQuotes, input.additionalArgs);
    built.launcher = options.GetLauncher();
    built.args = options.GetVMArgs();
    built.out = out.text();
    built.err = err.text();
    return built;
}

std::vector<std::string> withFixedArgs(const std::vector<std::string>& rest) {
    std::vector<std::string> all{"--launcher.appendVmargs", "-vmargs"};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}
