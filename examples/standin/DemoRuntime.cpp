// A stand-in for the Quillboard runtime, for the demo: prints the directory it was started in
// and every argument it received, one per line, between brackets so blanks and empty arguments
// show.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

int main(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path startedIn = std::filesystem::current_path(error);
    if (error) {
        std::cerr << "stand-in runtime: cannot read the current directory: " << error.message()
                  << std::endl;
        return 1;
    }
    std::cout << "runtime stand-in started in " << startedIn.string() << "\n";
    std::cout << "executable  [" << (argc > 0 ? argv[0] : "") << "]\n";
    for (int index = 1; index < argc; ++index) {
        std::cout << "argument " << index << (index < 10 ? "  [" : " [") << argv[index] << "]\n";
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
