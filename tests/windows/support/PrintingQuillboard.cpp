// Stand-in for the runtime in the demo: prints where it was started and what it was given. Under
// Wine a GUI-subsystem child writes to the standard output that the launcher was given.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    char currentDir[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof currentDir, currentDir);
    if (length == 0 || length >= sizeof currentDir) {
        std::fprintf(stderr, "Quillboard stand-in: GetCurrentDirectoryA failed (%lu)\n",
                     GetLastError());
        return 3;
    }
    std::printf("Quillboard stand-in running in %s\n", currentDir);
    std::printf("  command line: %s\n", GetCommandLineA());
    for (int i = 1; i < argc; ++i) {
        std::printf("  argument %d: [%s]\n", i, argv[i]);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
