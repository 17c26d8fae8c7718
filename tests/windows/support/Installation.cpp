#include "Installation.h"

#include <windows.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace fs = boost::filesystem;

boost::filesystem::path builtProgramsDir() {
    char name[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
    if (length == 0 || length >= sizeof name) {
        throw std::runtime_error("GetModuleFileNameA failed for the test program");
    }
    return fs::path(name).parent_path();
}

Installation::Installation(const std::string& launcherName)
    : launcherName_(launcherName),
      root_(fs::temp_directory_path() / fs::unique_path("qb install %%%%-%%%%-%%%%")) {
    fs::create_directories(root_ / "bin");
    fs::create_directories(runtimeDir());
    fs::create_directories(workDir());
    fs::copy_file(builtProgramsDir() / "launcher.exe", launcher());
}

Installation::~Installation() {
    boost::system::error_code ignored;  // nothing useful to do about a leftover temporary folder
    fs::remove_all(root_, ignored);
}

void Installation::installRuntime() const {
    fs::copy_file(builtProgramsDir() / "RecordingQuillboard.exe", runtimeDir() / "Quillboard.exe");
}

void Installation::writeBesideLauncher(const std::string& fileName,
                                       const std::string& content) const {
    std::ofstream out((launcher().parent_path() / fileName).string(), std::ios::binary);
    out << content;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + fileName);
    }
}

ChildProcess::Result Installation::runLauncher(const std::string& argumentText, bool debug) const {
    ChildProcess::EnvironmentChanges environment{{"QB_STANDIN_RECORD", recordFile().string()}};
    environment["QBL_DBG_ENABLE"] = debug ? std::optional<std::string>("") : std::nullopt;
    const std::string commandLine = "\"" + launcher().string() + "\"" + argumentText;
    return ChildProcess::run(commandLine, workDir(), environment, root_);
}

bool Installation::hasRecord() const {
    return fs::exists(recordFile());
}

std::optional<Installation::Record> Installation::waitForRecord() const {
    // The launcher does not wait for the runtime, so the record appears some time after it ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!hasRecord()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(recordFile().string(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            throw std::runtime_error("stand-in record without its last NUL");
        }
        fields.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() < 2) {
        throw std::runtime_error("stand-in record too short");
    }
    return Record{fields[0], fields[1], {fields.begin() + 2, fields.end()}};
}
