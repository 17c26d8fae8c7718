// Board benchmark: the start-up's watchdog margin, the handlers' instructions and cycles on
// the board, the highest pulse frequency the image counts without loss beside the limits the
// handlers' cost implies, the time of a debugger's load into flash, the engine's own cost of a
// store to RAM and of an interrupt, the board's cost per interrupt, and its own speed for a full
// record.
// Usage: board_bench [runs]   (runs: full records per speed figure, default 3)
//        board_bench profile HZ SECONDS   (one booted board run for SECONDS simulated with pulses
//        at HZ, nothing measured: the run to put under a profiler such as callgrind)
#include <cstdio>
#include <exception>
#include <string>

#include "BenchSupport.h"

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "profile") {
            boardbench::profileRun(std::stod(argv[2]), std::stod(argv[3]));
            return 0;
        }
        const int runs = argc > 1 ? std::stoi(argv[1]) : 3;
        if (runs < 1) throw std::invalid_argument("runs must be at least 1");
        boardbench::measureStartUp();
        const boardbench::HandlerCosts costs = boardbench::measureHandlerCosts();
        boardbench::printHandlerCosts(costs);
        boardbench::measurePulseLimit(costs);
        boardbench::measureDebuggerLoad(47 * 1024, runs);
        boardbench::measureEngineStores(runs);
        boardbench::measureEngineInterrupts(runs);
        boardbench::measureInterruptCost(runs);
        boardbench::measureBoardSpeed({0, 10'000, 100'000}, runs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "board_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
