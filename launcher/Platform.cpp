// What the platform layer shares between the systems: collecting the launcher's own arguments.
#include "Platform.h"

#include <iostream>

#include "DebugSwitch.h"

namespace LauncherUtil {

std::vector<std::string> getAdditionalArgs(int argc, char** argv, int firstIndex) {
    std::vector<std::string> args;
    if (firstIndex >= argc) {
        return args;
    }
    if (QBL_DBG_ENABLE) {
        std::cout << "Found command line args: " << std::endl;
    }
    for (int index = firstIndex; index < argc; ++index) {
        const char* arg = argv[index];
        if (QBL_DBG_ENABLE) {
            // No line end: the next trace line of the launcher continues this one and flushes it.
            std::cout << arg << " ";
        }
        args.emplace_back(arg);
    }
    return args;
}

}  // namespace LauncherUtil
