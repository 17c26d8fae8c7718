// The board's memory as a JTAG access port reaches it: one debugger access at a time through the
// board's own path for debuggers (flash and RAM as they are, peripheral registers read without
// side effects, each at the width asked), taken between two slices of the run, so the core is
// neither halted nor slowed.
#pragma once

#include "board/Board.h"
#include "jtag/MemoryPort.h"
#include "pulseboard/BoardGate.h"

namespace pulseboard {

class BoardMemoryPort final : public jtag::MemoryPort {
  public:
    BoardMemoryPort(board::Board& board, BoardGate& gate) : board_(board), gate_(gate) {}

    // What the board refuses (nothing mapped, a register that does not take the width) is a
    // fault, which the probe sees as a sticky error.
    jtag::MemoryStatus read(std::uint32_t address, jtag::AccessSize size,
                            std::uint32_t& value) override;
    jtag::MemoryStatus write(std::uint32_t address, jtag::AccessSize size,
                             std::uint32_t value) override;

  private:
    board::Board& board_;
    BoardGate& gate_;
};

}  // namespace pulseboard
