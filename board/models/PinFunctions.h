// The module functions of the pins that function select 0 routes to a timer: which timer
// channel drives an output pin, and which pin feeds a channel's capture input A.
//
// Modelled routes: timer 0 channel 1 output to port 2 pin 4 (the PWM output), port 2 pin 5 to
// timer 0 channel 2 input A, port 5 pin 6 to timer 2 channel 1 input A. An output route acts when
// the pin is an output with function select 0 set, an input route when it is an input with it
// set; otherwise the channel's input A is 0. Other pins' module functions are not modelled.
#pragma once

#include <vector>

#include "board/models/Ports.h"
#include "board/models/Timer.h"

namespace board {

class PinFunctions final : public PortListener {
  public:
    struct Route {
        Timer* timer;
        unsigned channel;
        unsigned port;
        unsigned pin;
    };

    PinFunctions(Ports& ports, Timer& timer0, Timer& timer2);
    void portChanged(unsigned port, Cycles at) override;

  private:
    Ports& ports_;
    std::vector<Route> inputs_;
    std::vector<Route> outputs_;
    // Bit n set when port n has an input route: most port changes (every pulse edge) have none.
    unsigned portsWithInputs_ = 0;
};

}  // namespace board
