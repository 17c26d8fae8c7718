// The board's GDB server as probe servers behave: the core stays halted until a client attaches;
// after a client detaches (or its connection drops) the board runs on and the next client may
// attach; a client's kill ends the serving.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "board/Board.h"

namespace pulseboard {

enum class BoardServingEnd {
    Killed,   // a client asked to end the board
    Stopped,  // the process was told to stop (SIGINT or SIGTERM)
};

// Listens on 127.0.0.1:`port` (0: any free port), prints "gdb: listening on 127.0.0.1:PORT" to
// `out` once bound, and serves clients one at a time. SIGINT and SIGTERM end the serving while
// this runs. `paced`: simulated time keeps pace with the wall clock while the core runs. Throws
// std::system_error when the port cannot be had.
BoardServingEnd serveBoard(board::Board& board, std::uint16_t port, std::FILE* out, bool paced);

// The board program's "--gdb PORT [OPTIONS] ELF" (argv[0] is PORT): loads the image with the
// core halted at its reset vector and the stimulus of run's options on it (in simulated time,
// which stands still while a client holds the core), serves clients on the port as serveBoard
// does, and says how it ended. Returns the program's exit status: 0 when a client killed the
// board or a signal stopped the server, 1 when the port cannot be had or an output not made, 2
// for a port that is no port number, bad options or an image that cannot be used.
int gdbCommand(int argc, char** argv);

}  // namespace pulseboard
