// The launcher's entry: finds the Quillboard runtime two levels above the current directory,
// gathers its arguments and starts it without waiting. The exit status is always 1.
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <cstdlib>
#include <iostream>

#include "DebugSwitch.h"
#include "Platform.h"
#include "ProgramOptions.h"
#include "RuntimeFolder.h"

int main(int argc, char** argv) {
    QBL_DBG_ENABLE = std::getenv("QBL_DBG_ENABLE") != nullptr;
    Platform platform(argc, argv);

    // Without a current directory (removed, or not reachable) there is no runtime folder.
    boost::system::error_code error;
    const boost::filesystem::path currentDir = boost::filesystem::current_path(error);
    if (error) {
        std::cerr << "Unable to determine the current directory: " << error.message() << std::endl;
        return 1;
    }
    const boost::filesystem::path runtimeDir = runtimeFolderFor(currentDir);
    const boost::filesystem::path iniFile = platform.GetINIFile();
    const ProgramOptions options(iniFile.string(), platform.GetQuillboardExecutableName(),
                                 currentDir, runtimeDir, platform.NeedQuotes(),
                                 platform.GetAdditionalVMArgs());

    // On Linux a failed chdir or exec comes back here inside the forked child, which then ends
    // like a launcher whose start failed.
    const bool started = platform.SpawnQuillboardProcess(options, runtimeDir);
    if (!started && !QBL_DBG_ENABLE) {
        // Left unterminated; the flush at exit writes it out.
        std::cout << std::endl
                  << "Failed to execute command. Set QBL_DBG_ENABLE env variable to get addtional "
                     "diagnostics information";
    }
    return 1;
}
