/*
 * Runs a command line as a child process that reads from the NUL device and writes to two files in
 * the scratch directory. run opens the three stream handles, builds the environment block, starts
 * the child, closes its own stream handles, waits up to 60 seconds and then reads the files back.
 * The file names are fixed, so runs that overlap need different scratch directories.
 */
#include "ChildProcess.h"

#include <windows.h>

#include <cctype>
#include <stdexcept>
#include <vector>

#include "Files.h"

namespace ChildProcess {
namespace {

constexpr DWORD kTimeoutMs = 60'000;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + " failed, error " + std::to_string(GetLastError()));
}

// Windows compares variable names without regard to case.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// This process's environment with the changes applied, as a block of NUL-terminated
// "name=value" entries closed by one more NUL.
std::vector<char> environmentBlock(const EnvironmentChanges& changes) {
    LPCH strings = GetEnvironmentStringsA();
    if (strings == nullptr) {
        fail("GetEnvironmentStringsA");
    }
    std::vector<std::string> entries;
    // Each step passes one entry and its NUL; an empty entry marks the end of the block. The
    // entries are copied because the system's block is freed right after the loop.
    for (const char* entry = strings; *entry != '\0'; entry += std::string(entry).size() + 1) {
        entries.emplace_back(entry);
    }
    FreeEnvironmentStringsA(strings);

    std::vector<char> block;
    auto append = [&block](const std::string& entry) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back('\0');
    };
    for (const std::string& entry : entries) {
        // Entries such as "=C:=C:\dir" start with "=", which is not part of a name.
        const std::size_t equals = entry.find('=', 1);
        // Searching from index 1 finds the second "=" of "=C:=C:\dir" at index 3, which makes the
        // name "=C:".
        const std::string name = entry.substr(0, equals);
        bool changed = false;
        for (const auto& change : changes) {
            changed = changed || sameName(change.first, name);
        }
        if (!changed) {
            append(entry);
        }
    }
    // Inherited entries named by a change were left out above, so a new value appears once and
    // std::nullopt only removes: {"PATH", std::nullopt} drops "Path=C:\bin" and adds nothing.
    for (const auto& [name, value] : changes) {
        if (value) {
            append(name + "=" + *value);
        }
    }
    block.push_back('\0');
    return block;
}

// An inheritable handle to a new file, for one of the child's standard streams.
HANDLE inheritableFile(const std::filesystem::path& file, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE handle = CreateFileA(file.string().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail("CreateFileA " + file.string());
    }
    return handle;
}

void closeHandle(HANDLE handle) {
    if (!CloseHandle(handle)) {
        fail("CloseHandle");
    }
}

}  // namespace

Result run(const std::string& commandLine, const std::filesystem::path& workingDir,
           const EnvironmentChanges& environment, const std::filesystem::path& scratchDir) {
    const std::filesystem::path outFile = scratchDir / "child-stdout.txt";
    const std::filesystem::path errFile = scratchDir / "child-stderr.txt";
    HANDLE in = inheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    // CREATE_ALWAYS empties a file left by an earlier run in the same directory, so old output
    // cannot show up in this result.
    HANDLE out = inheritableFile(outFile, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritableFile(errFile, GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessA takes the command line through a non-const pointer, so it is given a local
    // copy.
    std::string line = commandLine;
    std::vector<char> block = environmentBlock(environment);
    // The TRUE turns on handle inheritance; without it the child could not use the three handles
    // in startup.
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, block.data(),
                       workingDir.string().c_str(), &startup, &process);
    if (!started) {
        fail("CreateProcessA " + commandLine);
    }
    // The child holds its own copies of the stream handles now.
    closeHandle(in);
    closeHandle(out);
    closeHandle(err);
    closeHandle(process.hThread);
    Result result;
    const DWORD waited = WaitForSingleObject(process.hProcess, kTimeoutMs);
    // A timeout and a failed wait both end here, and the child is terminated so that it does not
    // run on after the exception.
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        throw std::runtime_error("child did not end: " + commandLine);
    }
    if (!GetExitCodeProcess(process.hProcess, &result.exitCode)) {
        fail("GetExitCodeProcess");
    }
    closeHandle(process.hProcess);
    result.out = qbtest::readFile(outFile);
    result.err = qbtest::readFile(errFile);
    return result;
}

}  // namespace ChildProcess
