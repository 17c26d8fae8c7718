// The parts of the Linux platform layer that need no process start, and a fork that fails; the
// start itself is tested end to end with the built launcher.
#include "Platform.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ArgvPointers.h"
#include "CaseName.h"
#include "DebugSwitch.h"
#include "DebugSwitchScope.h"
#include "ProgramOptions.h"
#include "StreamCapture.h"

namespace {

// An empty expected path stands for "no configuration file".
struct IniCase : qbtest::NamedCase {
    std::vector<std::string> argv;
    std::string expected;
};

class PlatformIniFile : public testing::TestWithParam<IniCase> {};

// The suffix is added to the text of the path and replaces nothing: "./launcher.bin" gives
// "./launcher.bin.ini", where swapping the extension would give "./launcher.ini". Directory parts
// such as "./a/.." stay as typed.
TEST_P(PlatformIniFile, AppendsIniToTheProgramPathAsInvoked) {
    std::vector<std::string> argv = GetParam().argv;
    std::vector<char*> pointers = qbtest::argvPointers(argv);
    const Platform platform(static_cast<int>(argv.size()), pointers.data());
    EXPECT_EQ(platform.GetINIFile().string(), GetParam().expected);
}

// The extra argument "x" in Absolute shows that only the first entry counts. The last two cases
// differ in their input, an empty program path against an argument count of zero, but both expect
// an empty path.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformIniFile,
    testing::Values(IniCase{"DotSlash", {"./launcher"}, "./launcher.ini"},
                    IniCase{"Absolute", {"/opt/q/bin/launcher", "x"}, "/opt/q/bin/launcher.ini"},
                    IniCase{"FoundThroughSearchPath", {"launcher"}, "launcher.ini"},
                    IniCase{"ParentRelative", {"../bin/launcher"}, "../bin/launcher.ini"},
                    IniCase{"ExtensionIsKept", {"./launcher.bin"}, "./launcher.bin.ini"},
                    IniCase{"NotNormalised", {"./a/../launcher"}, "./a/../launcher.ini"},
                    IniCase{"EmptyProgramPathGivesNoFile", {""}, ""},
                    IniCase{"NoArgumentVectorGivesNoFile", {}, ""}),
    qbtest::CaseName());

TEST(Platform, CollectsArgumentsAfterTheProgramNameWithTrace) {
    std::vector<std::string> argv{"./launcher", "x", "y"};
    std::vector<char*> pointers = qbtest::argvPointers(argv);
    const DebugSwitchScope debug(true);
    // The capture spans the construction and the getter call, so the comparison also shows that
    // the two together print the list just once.
    const qbtest::StreamCapture out(std::cout);
    const Platform platform(3, pointers.data());
    EXPECT_EQ(platform.GetAdditionalVMArgs(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(out.text(), "Found command line args: \nx y ");
}

// With the program name as the only entry, nothing is left to collect and the additional arguments
// must be empty.
TEST(Platform, NamesTheRuntimeWithoutExtensionAndQuotesNothing) {
    std::vector<std::string> argv{"launcher"};
    std::vector<char*> pointers = qbtest::argvPointers(argv);
    const Platform platform(1, pointers.data());
    EXPECT_EQ(platform.GetQuillboardExecutableName(), "Quillboard");
    EXPECT_FALSE(platform.NeedQuotes());
    EXPECT_TRUE(platform.GetAdditionalVMArgs().empty());
}

// A start when the user may have no further process, so that fork fails. Root is exempt from
// that limit, so as root it first becomes the unprivileged user nobody; it runs in a child of its
// own (a death test), so the test program keeps its rights. Exits 0 when the start answered
// false, 1 when it answered true, 2 and up when the set-up failed.
[[noreturn]] void spawnWithNoProcessLeft() {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) std::_Exit(2);
    const rlimit noProcess{0, 0};
    if (setrlimit(RLIMIT_NPROC, &noProcess) != 0) std::_Exit(3);
    // The trace goes to standard output; the death test reads standard error.
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) std::_Exit(4);
    const ProgramOptions options("", "Quillboard", "/opt/tools/apps/demo", "/opt/tools/eclipse",
                                 false, {});
    std::vector<std::string> argv{"./launcher"};
    std::vector<char*> pointers = qbtest::argvPointers(argv);
    QBL_DBG_ENABLE = true;
    Platform platform(1, pointers.data());
    const bool started = platform.SpawnQuillboardProcess(options, "/opt/tools/eclipse");
    std::cout.flush();
    std::_Exit(started ? 1 : 0);
}

TEST(PlatformDeathTest, AFailedForkIsTracedWithTheCallAndTheSystemsReason) {
    EXPECT_EXIT(spawnWithNoProcessLeft(), testing::ExitedWithCode(0),
                "Running Command : /opt/tools/eclipse/Quillboard\n.*"
                "fork failed, error 11: Resource temporarily unavailable\n$");
}

}  // namespace
