/*
 * Lays out a temporary installation, starts the launcher in it and reads back what the runtime
 * saw. The constructor puts the recording runtime and the launcher in place, so a new object is
 * ready for run(), which fills the gaps in a Launch with defaults and hands the request to
 * runProcess. The two sides meet in the file "record" under the root: environment() names it to
 * the runtime and record() looks for it there. startTrace stands apart and only builds expected
 * text.
 */
#include "Installation.h"

#include "Files.h"

namespace {

const std::filesystem::path kLauncherBinary = QB_LAUNCHER_BINARY;
const std::filesystem::path kRecorderBinary = QB_RECORDER_BINARY;

}  // namespace

Installation::Installation() {
    std::filesystem::create_directories(workDir());
    installRuntime(runtimeDir() / "Quillboard");
    installLauncher(workDir());
}

std::filesystem::path Installation::installLauncher(const std::filesystem::path& dir) const {
    const std::filesystem::path target = dir / "launcher";
    qbtest::installExecutable(kLauncherBinary, target);
    return target;
}

void Installation::installRuntime(const std::filesystem::path& file) const {
    qbtest::installExecutable(kRecorderBinary, file);
}

// Inherited copies of the three variables are dropped first, so settings in the tester's own shell
// cannot switch on traces, redirect the record or block the runtime. Tests compare this list in
// order, so additions belong at the end.
std::vector<std::string> Installation::environment() const {
    std::vector<std::string> env =
        qbtest::environmentWithout({"QBL_DBG_ENABLE", "QB_RECORD_FILE", "QB_RECORD_GATE"});
    env.push_back("QB_RECORD_FILE=" + (root() / "record").string());
    env.emplace_back(kMarker);
    return env;
}

qbtest::ProcessResult Installation::run(const Launch& launch) const {
    qbtest::ProcessRequest request;
    request.executable = launch.executable.empty() ? workDir() / "launcher" : launch.executable;
    request.argv = launch.argv;
    request.environment = environment();
    // The test is whether a value is present, not whether it is empty: debug = "" adds
    // "QBL_DBG_ENABLE=".
    if (launch.debug) request.environment.push_back("QBL_DBG_ENABLE=" + *launch.debug);
    request.environment.insert(request.environment.end(), launch.extraEnvironment.begin(),
                               launch.extraEnvironment.end());
    request.workingDirectory =
        launch.workingDirectory.empty() ? workDir() : launch.workingDirectory;
    request.waitForOrphans = launch.waitForOrphans;
    request.outputUnread = launch.outputUnread;
    request.errorUnread = launch.errorUnread;
    return qbtest::runProcess(request);
}

// run() does not remove the file, so after several starts in one installation a record may stem
// from an earlier one.
std::optional<qbtest::RuntimeRecord> Installation::record() const {
    const std::filesystem::path file = root() / "record";
    if (!std::filesystem::exists(file)) return std::nullopt;
    return qbtest::readRuntimeRecord(file);
}

// The entries are numbered from 0 with the executable first. For "/r/Q" and {"x"} the adding part
// is "Adding Arg 0 : /r/Q" and "Adding Arg 1 : x", the listing "0 : /r/Q" and "1 : x". They are
// gathered separately because the command line stands between them.
std::string startTrace(const std::string& executable, const std::vector<std::string>& args) {
    std::vector<std::string> entries{executable};
    entries.insert(entries.end(), args.begin(), args.end());
    std::string adding;
    std::string listing;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        adding += "Adding Arg " + std::to_string(index) + " : " + entries[index] + "\n";
        listing += std::to_string(index) + " : " + entries[index] + "\n";
    }
    return adding + "Running Command : " + executable + "\nWith args array\n" + listing;
}
