// Launcher benchmark: prints the cost of a start through the launcher against a direct start
// of the runtime, and the cost of reading configuration files of 1,000 and 100,000 lines.
// Usage: launcher_bench [runs]   (runs: process starts per kind, default 300)
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "BenchSupport.h"
#include "TempDir.h"

int main(int argc, char** argv) {
    try {
        const int runs = argc > 1 ? std::stoi(argv[1]) : 300;
        const qbtest::TempDir scratch;
        bench::measureProcessCost(scratch.path(), runs);
        bench::measureConfigReadCost(scratch.path(), {1000, 100000});
    } catch (const std::exception& e) {
        std::cerr << "launcher_bench: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
