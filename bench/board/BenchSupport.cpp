#include "BenchSupport.h"

namespace boardbench {

std::unique_ptr<board::Board> bootedBoard(double pulseHz, board::BoardOptions options) {
    auto board = std::make_unique<board::Board>(PULSETACH_ELF, options);
    expectStop(*board, board->runUntilIdle(), board::StopReason::Idle);
    // Added now, the train joins in progress as if it had run from 0 s; pulses fast enough to
    // keep the core in handlers would otherwise keep the set-up from ever reaching its idle loop.
    if (pulseHz > 0) board->addPulseSource(board::PulseProfile::fixed(pulseHz));
    return board;
}

std::uint32_t symbolAddress(const board::Board& board, const char* name) {
    const auto symbol = board.image().find(name);
    if (!symbol) throw board::BoardError(std::string("the image has no symbol ") + name);
    return symbol->address & ~1u;  // a function's Thumb bit
}

void expectStop(const board::Board& board, board::StopReason reason, board::StopReason expected) {
    if (board.error()) throw board::BoardError("guest error: " + board.error()->message);
    if (reason != expected) {
        throw board::BoardError(std::string("the run stopped: ") + board::toString(reason) +
                                ", expected: " + board::toString(expected));
    }
}

}  // namespace boardbench
