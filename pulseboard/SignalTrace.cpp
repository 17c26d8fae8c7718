#include "pulseboard/SignalTrace.h"

#include <cmath>

namespace pulseboard {
namespace {

constexpr double kNanosecondsPerSecond = 1e9;
constexpr unsigned kExceptionNumberBits = 9;  // as IPSR holds it

}  // namespace

SignalTrace::SignalTrace(board::Board& board, const std::string& path, VcdWriter::Listener listener)
    : board_(board), vcd_(path, kTimescale) {
    vcd_.setListener(std::move(listener));
    const board::Wiring& wiring = board.wiring();
    const struct {
        board::Pin pin;
        const char* name;
    } pins[] = {{wiring.pulseInput, "pulse_input"},
                {wiring.recordStart, "record_start"},
                {wiring.pwmOutput, "pwm_output"},
                {wiring.runIndicator, "run_indicator"}};
    for (const auto& pin : pins) {
        const std::string name = std::string(pin.name) + "_p" + std::to_string(pin.pin.port) + "_" +
                                 std::to_string(pin.pin.pin);
        pins_.push_back({pin.pin, vcd_.declare("pins", name, 1)});
    }
    const struct {
        unsigned irq;
        const char* name;
    } irqs[] = {{board::chip::kTimer0.irqs[board::chip::kTimerCcr0Request], "timer0_cc0"},
                {board::chip::kTimer2.irqs[board::chip::kTimerCcr0Request], "timer2_cc0"},
                {board::chip::portIrq(wiring.pulseInput.port), "port"}};
    for (const auto& irq : irqs) {
        const std::string name = "irq" + std::to_string(irq.irq) + "_" + irq.name;
        irqs_.push_back({irq.irq, vcd_.declare("nvic", name + "_pending", 1),
                         vcd_.declare("nvic", name + "_active", 1)});
    }
    exception_ = vcd_.declare("core", "active_exception", kExceptionNumberBits);
    lastNow_ = board.cycles();
    const std::uint64_t start = nanoseconds(board.cycles());
    for (const PinSignal& signal : pins_) {
        vcd_.change(signal.variable, board.pinLevel(signal.pin.port, signal.pin.pin), start);
    }
    sampleNvic(start);
    board.ports().addListener(*this);
    board.setRunObserver(this);
}

SignalTrace::~SignalTrace() {
    board_.setRunObserver(nullptr);
    board_.ports().removeListener(*this);
}

std::uint64_t SignalTrace::nanoseconds(board::Cycles at) {
    const board::Cycles now = board_.cycles();
    if (now < lastNow_) resetOffset_ = lastTime_;  // the board was reset: its time began again
    lastNow_ = now;
    const auto time =
        resetOffset_ +
        static_cast<std::uint64_t>(std::llround(board_.secondsAt(at) * kNanosecondsPerSecond));
    lastTime_ = std::max(lastTime_, time);
    return lastTime_;
}

void SignalTrace::portChanged(unsigned port, board::Cycles at) {
    const std::uint64_t time = nanoseconds(at);
    for (const PinSignal& signal : pins_) {
        if (signal.pin.port == port) {
            vcd_.change(signal.variable, board_.pinLevel(port, signal.pin.pin), time);
        }
    }
    sampleNvic(time);  // an edge may have raised the port's request
}

void SignalTrace::runStateChanged(board::Cycles at) {
    sampleNvic(nanoseconds(at));
}

void SignalTrace::sampleNvic(std::uint64_t time) {
    const board::Nvic& nvic = board_.nvic();
    for (const IrqSignal& signal : irqs_) {
        vcd_.change(signal.pending, (nvic.pending() >> signal.irq) & 1u, time);
        vcd_.change(signal.active, (nvic.active() >> signal.irq) & 1u, time);
    }
    const auto active = board_.exceptions().active();
    vcd_.change(exception_, active ? board::ExceptionUnit::kFirstIrqException + *active : 0, time);
}

void SignalTrace::finish() {
    vcd_.finish(nanoseconds(board_.cycles()));
}

}  // namespace pulseboard
