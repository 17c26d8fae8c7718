#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

// A throw-away installation for one end-to-end test, laid out as the launcher expects it:
//   <root>\bin\<launcher name>      a copy of the built launcher (its .ini goes beside it)
//   <root>\eclipse\Quillboard.exe   the recording stand-in, once installRuntime() ran
//   <root>\apps\demo                the folder the launcher is started in
// The root's name holds a blank, so every path the launcher quotes has to be quoted correctly.
class Installation {
  public:
    // What the stand-in recorded about its own start.
    struct Record {
        std::string commandLine;        // GetCommandLineA
        std::string currentDir;         // GetCurrentDirectoryA
        std::vector<std::string> argv;  // as its C runtime split the command line
    };

    // `rootFolder` is the installation's root; a relative one lies in a fresh temporary folder.
    // An absolute one (a drive's root) is used as it is, and what is made there stays.
    explicit Installation(const std::string& launcherName = "launcher.exe",
                          const std::filesystem::path& rootFolder = "qb install");

    std::filesystem::path root() const { return folder.path() / rootFolder; }
    std::filesystem::path runtimeDir() const { return root() / "eclipse"; }
    std::filesystem::path workDir() const { return root() / "apps" / "demo"; }
    std::filesystem::path launcher() const { return root() / "bin" / launcherName; }

    // Copies the recording stand-in to <root>\eclipse\Quillboard.exe.
    void installRuntime() const;
    // Writes `content` byte for byte to the file named `fileName` beside the launcher.
    void writeBesideLauncher(const std::string& fileName, const std::string& content) const;
    // Starts the launcher in workDir() with `argumentText` appended to its quoted path (exactly as
    // written: the test spells out the command line), the debug switch set when `debug` is true.
    ChildProcess::Result runLauncher(const std::string& argumentText, bool debug) const;
    // The same, started in `dir` instead.
    ChildProcess::Result runLauncherIn(const std::filesystem::path& dir,
                                       const std::string& argumentText, bool debug) const;
    // Waits for the stand-in's record; nothing when none appears within a minute.
    std::optional<Record> waitForRecord() const;

  private:
    std::filesystem::path recordFile() const { return folder.path() / "standin-record.bin"; }

    std::string launcherName;
    std::filesystem::path rootFolder;
    qbtest::TempDir folder;
};

// The path between double quotes, as the launcher quotes paths.
std::string quoted(const std::filesystem::path& path);

// The folder of this test program, where the build puts the launcher and the stand-ins.
std::filesystem::path builtProgramsDir();
