#include "Installation.h"

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "Files.h"

namespace fs = std::filesystem;

std::filesystem::path builtProgramsDir() {
    char name[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
    if (length == 0 || length >= sizeof name) {
        throw std::runtime_error("GetModuleFileNameA failed for the test program");
    }
    return fs::path(name).parent_path();
}

std::string quoted(const std::filesystem::path& path) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "\"" + string + "\"".
    std::string text = "\"";
    text += path.string();
    text += '"';
    return text;
}

Installation::Installation(const std::string& name, const std::filesystem::path& where)
    : launcherName(name), rootFolder(where) {
    fs::create_directories(runtimeDir());
    fs::create_directories(workDir());
    qbtest::installExecutable(builtProgramsDir() / "launcher.exe", launcher());
}

void Installation::installRuntime() const {
    qbtest::installExecutable(builtProgramsDir() / "RecordingQuillboard.exe",
                              runtimeDir() / "Quillboard.exe");
}

void Installation::writeBesideLauncher(const std::string& fileName,
                                       const std::string& content) const {
    qbtest::writeFile(launcher().parent_path() / fileName, content);
}

ChildProcess::Result Installation::runLauncher(const std::string& argumentText, bool debug) const {
    return runLauncherIn(workDir(), argumentText, debug);
}

ChildProcess::Result Installation::runLauncherIn(const std::filesystem::path& dir,
                                                 const std::string& argumentText,
                                                 bool debug) const {
    ChildProcess::EnvironmentChanges environment{{"QB_STANDIN_RECORD", recordFile().string()}};
    environment["QBL_DBG_ENABLE"] = debug ? std::optional<std::string>("") : std::nullopt;
    const std::string commandLine = quoted(launcher()) + argumentText;
    return ChildProcess::run(commandLine, dir, environment, folder.path());
}

namespace {

// The record's NUL-terminated fields; nothing while the file is not complete.
std::optional<std::vector<std::string>> recordFields(const std::string& bytes) {
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) return std::nullopt;
        fields.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() < 2) return std::nullopt;
    return fields;
}

}  // namespace

std::optional<Installation::Record> Installation::waitForRecord() const {
    // The launcher does not wait for the runtime, so the record appears some time after it ended.
    // Under Wine a file that has just been renamed into place can still refuse to open for a
    // moment, so an open that fails, or a record cut short, is tried again until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::string lastProblem;
    for (;;) {
        if (fs::exists(recordFile())) {
            try {
                if (const auto fields = recordFields(qbtest::readFile(recordFile()))) {
                    return Record{(*fields)[0], (*fields)[1], {fields->begin() + 2, fields->end()}};
                }
                lastProblem = "stand-in record incomplete";
            } catch (const std::runtime_error& e) {
                lastProblem = e.what();
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            if (lastProblem.empty()) return std::nullopt;
            throw std::runtime_error(lastProblem);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
