// Stand-in for the runtime in the end-to-end tests: records how it was started into the file that
// the environment variable QB_STANDIN_RECORD names (inherited from the launcher), as NUL-terminated
// fields: the raw command line, the current directory, then argv as the C runtime split it.
// The record is written under a temporary name and renamed, so a reader never sees half of it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool writeField(std::FILE* file, const char* text) {
    const std::string field = std::string(text) + '\0';
    return std::fwrite(field.data(), 1, field.size(), file) == field.size();
}

}  // namespace

int main(int argc, char** argv) {
    const char* recordPath = std::getenv("QB_STANDIN_RECORD");
    if (recordPath == nullptr) {
        return 2;
    }
    char currentDir[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof currentDir, currentDir);
    if (length == 0 || length >= sizeof currentDir) {
        return 3;
    }
    const std::string partial = std::string(recordPath) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        return 4;
    }
    bool written = writeField(file, GetCommandLineA()) && writeField(file, currentDir);
    for (int i = 0; i < argc; ++i) {
        written = written && writeField(file, argv[i]);
    }
    if (std::fclose(file) != 0 || !written) {
        return 5;
    }
    if (!MoveFileExA(partial.c_str(), recordPath, MOVEFILE_REPLACE_EXISTING)) {
        return 6;
    }
    return 0;
}
