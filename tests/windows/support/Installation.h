#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

// A throw-away installation for one end-to-end test, laid out as the launcher expects it:
//   <root>\bin\<launcher name>      a copy of the built launcher (its .ini goes beside it)
//   <root>\eclipse\Quillboard.exe   the recording stand-in, once installRuntime() ran
//   <root>\apps\demo                the folder the launcher is started in
// The root's name holds a blank, so every path the launcher quotes has to be quoted correctly.
// The whole tree is removed again when the object goes.
class Installation {
  public:
    // What the stand-in recorded about its own start.
    struct Record {
        std::string commandLine;        // GetCommandLineA
        std::string currentDir;         // GetCurrentDirectoryA
        std::vector<std::string> argv;  // as its C runtime split the command line
    };

    explicit Installation(const std::string& launcherName = "launcher.exe");
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const boost::filesystem::path& root() const { return root_; }
    boost::filesystem::path runtimeDir() const { return root_ / "eclipse"; }
    boost::filesystem::path workDir() const { return root_ / "apps" / "demo"; }
    boost::filesystem::path launcher() const { return root_ / "bin" / launcherName_; }

    // Copies the recording stand-in to <root>\eclipse\Quillboard.exe.
    void installRuntime() const;
    // Writes `content` byte for byte to the file beside the launcher named `fileName`.
    void writeBesideLauncher(const std::string& fileName, const std::string& content) const;
    // Starts the launcher in workDir() with `argumentText` appended to its quoted path (exactly as
    // written: the test spells out the command line), the debug switch set when `debug` is true.
    ChildProcess::Result runLauncher(const std::string& argumentText, bool debug) const;
    // Waits for the stand-in's record; std::nullopt when none appears within a minute.
    std::optional<Record> waitForRecord() const;
    // True when the stand-in left a record by now.
    bool hasRecord() const;

  private:
    boost::filesystem::path recordFile() const { return root_ / "standin-record.bin"; }

    std::string launcherName_;
    boost::filesystem::path root_;
};

// The folder of this test program, where the build puts the launcher and the stand-ins.
boost::filesystem::path builtProgramsDir();
