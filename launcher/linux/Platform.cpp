#include "Platform.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iostream>
#include <system_error>

#include "DebugSwitch.h"

namespace {

// sigaction fails only for a signal number that does not exist, which SIGPIPE is not.
void setBrokenPipeAction(void (*action)(int)) {
    struct sigaction broken {};
    broken.sa_handler = action;
    sigemptyset(&broken.sa_mask);
    (void)sigaction(SIGPIPE, &broken, nullptr);
}

// With the traces on and standard output a pipe that nobody reads (`launcher | head -1`), a
// trace would raise SIGPIPE and end the launcher before the runtime starts. Ignored, the write
// just fails, and the runtime starts whatever becomes of the traces.
std::vector<std::string> collectArgumentsIgnoringBrokenPipes(int argc, char** argv) {
    setBrokenPipeAction(SIG_IGN);
    return LauncherUtil::getAdditionalArgs(argc, argv, 1);
}

// argv[0] as invoked with ".ini" appended, nothing resolved; no program path gives no file.
boost::filesystem::path iniFileBeside(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr || *argv[0] == '\0') {
        return {};
    }
    return boost::filesystem::path(std::string(argv[0]) + ".ini");
}

}  // namespace

Platform::Platform(int argc, char** argv)
    : iniFile(iniFileBeside(argc, argv)),
      additionalArgs(collectArgumentsIgnoringBrokenPipes(argc, argv)) {}

std::string Platform::GetQuillboardExecutableName() const {
    return "Quillboard";
}

bool Platform::NeedQuotes() const {
    return false;
}

namespace {

void traceAddedArg(std::size_t index, const std::string& arg) {
    if (QBL_DBG_ENABLE) {
        std::cout << "Adding Arg " << index << " : " << arg << std::endl;
    }
}

void traceCommand(const std::string& executable, const std::vector<char*>& argvArray) {
    if (!QBL_DBG_ENABLE) {
        return;
    }
    std::cout << "Running Command : " << executable << std::endl;
    std::cout << "With args array" << std::endl;
    for (std::size_t index = 0; argvArray[index] != nullptr; ++index) {
        std::cout << index << " : " << argvArray[index] << std::endl;
    }
}

// With the switch on, which call failed and the system's reason: the hint is left out then, so
// without this trace nothing would say why there is no runtime.
void traceFailedCall(const char* call, int error) {
    if (QBL_DBG_ENABLE) {
        std::cout << call << " failed, error " << error << ": "
                  << std::system_category().message(error) << std::endl;
    }
}

}  // namespace

bool Platform::SpawnQuillboardProcess(const ProgramOptions& options,
                                      boost::filesystem::path startDir) {
    // The vector's entries point into executable and into the record's own strings, both of which
    // outlive execv; the vector frees itself on every way out.
    std::string executable = options.GetLauncher();
    const std::vector<std::string>& args = options.GetVMArgs();
    std::vector<char*> argvArray(args.size() + 2, nullptr);
    traceAddedArg(0, executable);
    argvArray[0] = executable.data();
    for (std::size_t index = 1; index <= args.size(); ++index) {
        traceAddedArg(index, args[index - 1]);
        // execv's parameter is non-const for historical reasons only; it does not write.
        argvArray[index] = const_cast<char*>(args[index - 1].c_str());
    }
    traceCommand(executable, argvArray);

    // Every trace line above was flushed, so the child inherits no buffered output to repeat.
    const pid_t child = fork();
    if (child > 0) {
        return true;
    }
    if (child < 0) {
        traceFailedCall("fork", errno);
        return false;
    }
    if (chdir(startDir.c_str()) != 0) {
        std::cerr << "Failed to launch, could not set start directory" << std::endl;
        return false;
    }
    // An ignored signal stays ignored across exec: the runtime gets the default back. Should the
    // exec fail, the failure output below must not end the child either.
    setBrokenPipeAction(SIG_DFL);
    // No search path: a relative executable is found from the start directory.
    execv(executable.c_str(), argvArray.data());
    setBrokenPipeAction(SIG_IGN);
    std::cerr << "Failed to launch" << std::endl;
    return false;
}
