// The board's signals as a value change dump for a waveform viewer, written while the board runs:
// the pins of the wiring (pulse input, record-start input, PWM output, run indicator), the
// pending and active bits of the interrupts the pulsetach image serves (timer 0 compare 0,
// timer 2 compare 0, the pulse input's port), and the active exception's number (0 in thread
// mode). The timescale is 1 ns of simulated time, converted from cycles at the clock of each
// moment, so the clock change during set-up does not bend the time axis.
//
// A pin change is stamped with its own cycle (a pulse edge, a PWM edge); the NVIC and the active
// exception are looked at whenever the board services events, enters or returns from a handler,
// or the program accesses a peripheral, so their changes carry the time the board saw them. A
// reset of the board starts its time at 0 again; the trace goes on from where it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/Board.h"
#include "pulseboard/VcdWriter.h"

namespace pulseboard {

class SignalTrace final : public board::PortListener, public board::RunObserver {
  public:
    static constexpr const char* kTimescale = "1 ns";

    // Creates the file (an empty path: none, for the listener only) and attaches to the board;
    // the listener hears every change, the first values included. Throws OutputError when the
    // file cannot be made.
    SignalTrace(board::Board& board, const std::string& path, VcdWriter::Listener listener = {});
    ~SignalTrace();
    SignalTrace(const SignalTrace&) = delete;
    SignalTrace& operator=(const SignalTrace&) = delete;

    void portChanged(unsigned port, board::Cycles at) override;
    void runStateChanged(board::Cycles at) override;
    // Writes the end time (the board's time now) and flushes. Throws OutputError.
    void finish();
    std::uint64_t changes() const { return vcd_.changes(); }

  private:
    struct PinSignal {
        board::Pin pin;
        int variable;
    };
    struct IrqSignal {
        unsigned irq;
        int pending, active;
    };
    std::uint64_t nanoseconds(board::Cycles at);
    void sampleNvic(std::uint64_t time);

    board::Board& board_;
    VcdWriter vcd_;
    std::vector<PinSignal> pins_;
    std::vector<IrqSignal> irqs_;
    int exception_ = 0;
    board::Cycles lastNow_ = 0;      // the board's time at the last look: less after a reset
    std::uint64_t resetOffset_ = 0;  // ns of the trace before the board's time began again
    std::uint64_t lastTime_ = 0;
};

}  // namespace pulseboard
