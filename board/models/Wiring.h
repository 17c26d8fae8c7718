// This board's wiring: which pin of the microcontroller carries which of the firmware's signals.
// The generic board takes the wiring it is given; this is the one place that names the pins.
#pragma once

namespace board {

// A pin of one of the digital I/O ports.
struct Pin {
    unsigned port = 0;
    unsigned pin = 0;
};

struct Wiring {
    Pin pulseInput;    // the pulse train the firmware counts
    Pin recordStart;   // held low to start a record; pulled up otherwise
    Pin pwmOutput;     // timer 0 channel 1's output, routed by function select 0
    Pin runIndicator;  // an output the firmware drives high once it runs
};

// The pulsetach board: pulses on port 4 pin 4, record start on port 1 pin 4, PWM on port 2 pin 4,
// the run indicator on port 2 pin 0.
inline constexpr Wiring kBoardWiring{{4, 4}, {1, 4}, {2, 4}, {2, 0}};

}  // namespace board
