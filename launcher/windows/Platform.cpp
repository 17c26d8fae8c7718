#include "Platform.h"

#include <windows.h>

#include <iostream>

#include "CommandLine.h"
#include "DebugSwitch.h"
#include "ModuleIniFile.h"
#include "SystemError.h"

namespace {

// The configuration file beside the launcher's own executable, from its module file name.
boost::filesystem::path iniFileOfOwnModule() {
    constexpr DWORD kCapacity = 1024;
    char moduleFileName[kCapacity];
    // 0 when the call failed, the capacity when it cut the path: either gives no file.
    const DWORD length = GetModuleFileNameA(nullptr, moduleFileName, kCapacity);
    return ModuleIniFile::fromModuleFileName(moduleFileName, length, kCapacity);
}

}  // namespace

Platform::Platform(int argc, char** argv)
    : iniFile(iniFileOfOwnModule()),
      additionalArgs(LauncherUtil::getAdditionalArgs(argc, argv, 1)) {}

std::string Platform::GetQuillboardExecutableName() const {
    return "Quillboard.exe";
}

bool Platform::NeedQuotes() const {
    return true;
}

bool Platform::SpawnQuillboardProcess(const ProgramOptions& options,
                                      boost::filesystem::path startDir) {
    // The size that a 32-bit Windows expects in cb.
    static_assert(sizeof(STARTUPINFOA) == 68);
    STARTUPINFOA startupInfo{};
    startupInfo.cb = sizeof startupInfo;
    PROCESS_INFORMATION processInfo{};

    // The launcher's own arguments, the record's last entries, are quoted so that the runtime's
    // C runtime splits them back into exactly what the launcher received; the entries before
    // them are already in the form the runtime expects.
    std::string commandLine = CommandLine::join(options.GetLauncher(), options.GetVMArgs(),
                                                options.GetAdditionalArgCount());
    if (QBL_DBG_ENABLE) {
        std::cout << "Running Command: " << commandLine;
    }
    const std::string startDirectory = startDir.string();
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        startDirectory.c_str(), &startupInfo, &processInfo)) {
        // Read at once: the writes below may change it. With the switch on there is no hint, so
        // this trace is the only word of the failure.
        const DWORD error = GetLastError();
        if (QBL_DBG_ENABLE) {
            std::cout << std::endl
                      << "CreateProcessA failed, error " << error << ": "
                      << SystemError::text(error);
        }
        return false;
    }
    // The runtime runs whatever becomes of the handles; a failed close would only leak a handle
    // until the launcher ends a moment later, so it is traced and the start still counts.
    const bool processClosed = CloseHandle(processInfo.hProcess) != 0;
    const bool threadClosed = CloseHandle(processInfo.hThread) != 0;
    if (QBL_DBG_ENABLE && !(processClosed && threadClosed)) {
        std::cout << std::endl << "CloseHandle failed for the runtime's process or thread handle";
    }
    return true;
}
