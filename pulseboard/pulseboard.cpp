// pulseboard: runs a pulsetach ELF on the virtual board up to its idle loop and shows the
// set-up's peripheral accesses and the host variables; `pulseboard run` runs it in time with a
// stimulus (pulseboard/RunCommand.h).
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "board/Board.h"
#include "pulseboard/GdbCommand.h"
#include "pulseboard/ImageSummary.h"
#include "pulseboard/JtagCommand.h"
#include "pulseboard/RunCommand.h"

namespace {

void usage(std::FILE* stream) {
    std::fprintf(
        stream,
        "usage: pulseboard ELF\n"
        "  runs the image from reset to its idle loop and prints the peripheral\n"
        "  accesses of the set-up and the host variables\n"
        "       pulseboard --gdb PORT ELF\n"
        "       pulseboard --gdb PORT [STIMULUS OPTIONS] ELF\n"
        "  waits for gdb on 127.0.0.1:PORT (0: any free port) with the core halted at\n"
        "  reset, and serves it until a client kills the board (see docs/debug-link.md);\n"
        "  takes run's stimulus options, --vcd, --stop-at-fault and --unpaced\n"
        "  (pulseboard --gdb --help)\n"
        "       pulseboard --jtag PORT [OPTIONS] ELF\n"
        "  runs the image in real time while a JTAG probe reads its memory on\n"
        "  127.0.0.1:PORT without halting it (pulseboard --jtag --help)\n"
        "       pulseboard run [OPTIONS] ELF\n"
        "  runs the image in time with a stimulus (pulseboard run --help)\n"
        "       pulseboard --version\n"
        "  prints the board's version\n"
        "Exit status: 0 when the image reached its idle loop, 1 when it did not (a fault,\n"
        "a guest error), 2 for bad arguments or an image that cannot be used.\n");
}

constexpr int kBadInput = 2;

// A wrong first argument, said by name, with the way to the usage text.
int refuse(const std::string& why) {
    std::fprintf(stderr, "pulseboard: %s (see pulseboard --help)\n", why.c_str());
    return kBadInput;
}

void printVariables(board::Board& board) {
    struct Variable {
        const char* name;
        const char* type;
    };
    const Variable variables[] = {{"x", "u32"}, {"y", "float"}, {"z", "u32"},    {"t", "u8"},
                                  {"o", "u32"}, {"l", "u32"},   {"i", "float[]"}};
    std::printf("host variables:\n");
    for (const Variable& variable : variables) {
        const auto symbol = board.image().find(variable.name);
        if (!symbol) {
            std::printf("  %-2s  (not in the image)\n", variable.name);
            continue;
        }
        std::printf("  %-2s  %-7s  at %08x, %5u bytes  = ", variable.name, variable.type,
                    symbol->address, symbol->size);
        const std::string type = variable.type;
        if (type == "u32") {
            std::printf("%u\n", board.read<std::uint32_t>(variable.name));
        } else if (type == "u8") {
            std::printf("%u\n", board.read<std::uint8_t>(variable.name));
        } else if (type == "float") {
            std::printf("%g\n", static_cast<double>(board.read<float>(variable.name)));
        } else {
            const std::size_t count = symbol->size / sizeof(float);
            std::size_t nonzero = 0;
            for (std::size_t index = 0; index < count; ++index) {
                if (board.read<float>(variable.name, index) != 0.0f) ++nonzero;
            }
            std::printf("%zu elements, %zu of them nonzero\n", count, nonzero);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--gdb") == 0) {
        return pulseboard::gdbCommand(argc - 2, argv + 2);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--jtag") == 0) {
        return pulseboard::jtagCommand(argc - 1, argv + 1);
    }
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0) {
        return pulseboard::runCommand(argc - 1, argv + 1);
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "help") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pulseboard %s\n", QB_PROJECT_VERSION);
        return 0;
    }
    if (argc >= 2 && argv[1][0] == '-') {
        return refuse("unknown option '" + std::string(argv[1]) + "'");
    }
    if (argc > 2)
        return refuse("give one ELF image, not " + std::to_string(argc - 1) + " arguments");
    if (argc != 2) {
        usage(stderr);
        return kBadInput;
    }
    std::unique_ptr<board::Board> loaded;
    try {
        board::BoardOptions options;
        options.logAccesses = true;  // printed below
        loaded = std::make_unique<board::Board>(argv[1], options);
    } catch (const board::BoardError& error) {
        std::fprintf(stderr, "pulseboard: %s\n", error.what());
        return kBadInput;
    }
    try {
        board::Board& board = *loaded;
        const board::StopReason reason = board.runUntilIdle();
        std::printf("%s on the virtual board\n", argv[1]);
        std::printf("set-up: %llu instructions, %llu cycles, %.1f us; stopped: %s at PC %08x\n\n",
                    static_cast<unsigned long long>(board.instructions()),
                    static_cast<unsigned long long>(board.cycles()), board.seconds() * 1e6,
                    board::toString(reason), board.pc());
        std::printf(
            "peripheral accesses (cycle, pc, direction, address, width, value, register):\n");
        std::fputs(board.accessLog()
                       .format([&](std::uint32_t address) { return board.registerName(address); })
                       .c_str(),
                   stdout);
        std::printf("\n");
        printVariables(board);
        // What the device did on its own meanwhile: each reset and fault, when there were any.
        pulseboard::printResets(stdout, board, false);
        if (!board.faults().empty()) pulseboard::printFaults(stdout, board);
        if (board.error()) {
            std::fprintf(stderr, "pulseboard: guest error: %s\n", board.error()->message.c_str());
            return 1;
        }
        return reason == board::StopReason::Idle ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pulseboard: %s\n", error.what());
        return 1;
    }
}
