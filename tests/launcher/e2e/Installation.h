#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Process.h"
#include "RuntimeRecord.h"
#include "TempDir.h"

// A throw-away installation in a temporary folder:
//   <root>/x/eclipse/Quillboard   the recording stand-in runtime
//   <root>/x/a/b/launcher         the built launcher; x/a/b is its working directory
// The runtime folder is the working directory's parent's parent joined with "eclipse".
class Installation {
  public:
    Installation();

    const std::filesystem::path& root() const { return folder.path(); }
    std::filesystem::path workDir() const { return root() / "x" / "a" / "b"; }
    std::filesystem::path runtimeDir() const { return root() / "x" / "eclipse"; }

    // Copies the built launcher to dir/launcher and returns that path.
    std::filesystem::path installLauncher(const std::filesystem::path& dir) const;
    // Copies the recording stand-in runtime to this file.
    void installRuntime(const std::filesystem::path& file) const;

    // One launcher start. argv is the launcher's whole argument vector, program name included.
    struct Launch {
        std::vector<std::string> argv{"./launcher"};
        std::optional<std::string> debug;        // value of QBL_DBG_ENABLE; nothing: not set
        std::filesystem::path executable;        // empty: <workDir>/launcher
        std::filesystem::path workingDirectory;  // empty: workDir()
        std::vector<std::string> extraEnvironment;
        bool waitForOrphans = true;
        bool outputUnread = false;  // standard output a pipe nobody reads (see ProcessRequest)
        bool errorUnread = false;   // the same for standard error
    };
    qbtest::ProcessResult run(const Launch& launch) const;

    // The environment every start gets before Launch's additions: the test's own without the
    // launcher's and the stand-in's variables, plus the record file and a marker variable.
    std::vector<std::string> environment() const;

    // What the stand-in runtime recorded; nothing when it never ran.
    std::optional<qbtest::RuntimeRecord> record() const;

    static constexpr const char* kMarker = "QB_TEST_MARKER=blanks and = signs";

  private:
    qbtest::TempDir folder;
};

// What the launcher writes to standard output, with the debug switch on, as it starts executable
// with this argument list: an "Adding Arg" line per entry, the command, and the listing.
std::string startTrace(const std::string& executable, const std::vector<std::string>& args);
