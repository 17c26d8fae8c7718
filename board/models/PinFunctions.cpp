#include "board/models/PinFunctions.h"

namespace board {

PinFunctions::PinFunctions(Ports& ports, Timer& timer0, Timer& timer2)
    : ports_(ports), inputs_{{&timer0, 2, 2, 5}, {&timer2, 1, 5, 6}}, outputs_{{&timer0, 1, 2, 4}} {
    for (const Route& route : inputs_) portsWithInputs_ |= 1u << route.port;
    for (const Route& route : outputs_) ports_.attachModuleOutput(route.port, route.pin);
    auto forward = [this](const Timer* timer) {
        return [this, timer](unsigned channel, bool level, Cycles at) {
            for (const Route& route : outputs_) {
                if (route.timer == timer && route.channel == channel) {
                    ports_.setModuleOutput(route.port, route.pin, level, at);
                }
            }
        };
    };
    timer0.setOutputListener(forward(&timer0));
    timer2.setOutputListener(forward(&timer2));
    ports_.addListener(*this);
}

void PinFunctions::portChanged(unsigned port, Cycles at) {
    if (((portsWithInputs_ >> port) & 1u) == 0) return;
    for (const Route& route : inputs_) {
        if (route.port != port) continue;
        const bool routed = ports_.selected(port, route.pin) && !ports_.isOutput(port, route.pin);
        route.timer->setCaptureInput(route.channel, routed && ports_.level(port, route.pin), at);
    }
}

}  // namespace board
