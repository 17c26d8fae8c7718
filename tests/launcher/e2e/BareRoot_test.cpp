// The Linux launcher as people get it: statically linked, so it runs where no i386 library and
// no dynamic loader exist. The test builds a root that holds only the launcher, its
// configuration file, a static stand-in runtime and the folders, enters it with chroot and
// checks what the runtime received. QB_LAUNCHER_UNDER_TEST names another launcher binary to
// check (the packaging step points it at the unpacked release artefact).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "RuntimeRecord.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

fs::path launcherUnderTest() {
    const char* chosen = std::getenv("QB_LAUNCHER_UNDER_TEST");
    return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::path(QB_LAUNCHER_BINARY);
}

// Starts /x/a/b/launcher inside root with /x/a/b as its working directory; returns its status.
int runInsideRoot(const fs::path& root, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char record[] = "QB_RECORD_FILE=/record";
    char* envp[] = {record, nullptr};
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (chroot(root.c_str()) != 0 || chdir("/x/a/b") != 0) _exit(125);
        execve("/x/a/b/launcher", argv.data(), envp);
        _exit(126);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The runtime is the launcher's child and may still be writing when the launcher has ended.
std::optional<qbtest::RuntimeRecord> waitForRecord(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return qbtest::readRuntimeRecord(file);
}

TEST(BareRoot, StaticLauncherStartsTheRuntimeWhereNoLibraryExists) {
    if (geteuid() != 0) GTEST_SKIP() << "entering a bare root with chroot needs root";
    qbtest::TempDir folder;
    const fs::path root = folder.path();
    qbtest::installExecutable(launcherUnderTest(), root / "x/a/b/launcher");
    qbtest::installExecutable(QB_RECORDER_BINARY, root / "x/eclipse/Quillboard");
    qbtest::writeFile(root / "x/a/b/launcher.ini", "-vmargs\n-Dfrom.ini=1\n");

    // The root holds nothing but these three files: no loader, no library of any kind.
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files, (std::vector<std::string>{"x/a/b/launcher", "x/a/b/launcher.ini",
                                               "x/eclipse/Quillboard"}));

    ASSERT_EQ(runInsideRoot(root, {"./launcher", "own argument"}), 1);
    const auto record = waitForRecord(root / "record");
    ASSERT_TRUE(record) << "the runtime never ran inside the bare root";
    EXPECT_EQ(record->argv, (std::vector<std::string>{
                                "/x/eclipse/Quillboard", "--launcher.appendVmargs", "-vmargs",
                                "-Dfrom.ini=1", "-Dqb.webApp=b", "own argument"}));
    EXPECT_EQ(record->workingDirectory, "/x/eclipse");
    EXPECT_EQ(record->environment, std::vector<std::string>{"QB_RECORD_FILE=/record"});
}

}  // namespace
