// Why the run must stop, kept where everything that finds a reason can write it and only the run
// loop reads it: the first guest error, the fault the program raised at the present instruction
// and the run's first stop. The bus, the exception unit and the fault detection write it; the run
// loop reads it before each instruction and after the engine returns. A fault stops the engine at
// once; any stop, a guest error's included, stops it at the next instruction boundary, where the
// run loop looks. Nothing here calls back into what wrote it or into the run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/Types.h"
#include "board/core/Fault.h"
#include "board/engine/Emulator.h"
#include "board/engine/InstructionContext.h"

namespace board {

class StopLatch final : public FaultSink {
  public:
    // `now` is the run's time, for the cycle a guest error is kept at.
    StopLatch(Emulator& emulator, const InstructionContext& context, std::function<Cycles()> now);

    // No error, no fault, no stop.
    void reset();
    // Forgets the last run's stop; a guest error stays until reset().
    void startRun() { stop_.reset(); }

    // A guest error of an access: "reason: 8-bit read of 0x40000000 (timer 0 control) at PC
    // 0x000002ea, cycle 42".
    void guestError(const Access& access, const std::string& reason) override {
        refusedAccess(access, reason, {});
    }
    void refusedAccess(const Access& access, const std::string& reason,
                       const std::string& registerName) override;
    // A guest error of the present instruction: "message at PC ..., cycle ...".
    void guestError(const std::string& message) override;
    // Keeps the first error as given (the message says where already) and stops the run.
    void recordError(std::string message, std::uint32_t pc);
    const std::optional<GuestError>& error() const { return error_; }

    // A fault of the program at the present instruction; the first one of an instruction counts.
    void raiseFault(Fault fault);
    // The fault raised during the last engine run, which the run loop now takes.
    std::optional<Fault> takeFault();
    bool faultPending() const { return pendingFault_.has_value(); }

    // The run's first stop; a guest error is StopReason::Error.
    void stop(StopReason reason) {
        if (!stop_) stop_ = reason;
    }
    const std::optional<StopReason>& stopReason() const { return stop_; }
    bool stopping() const { return stop_.has_value(); }

  private:
    Emulator& emulator_;
    const InstructionContext& context_;
    std::function<Cycles()> now_;
    std::optional<GuestError> error_;
    std::optional<Fault> pendingFault_;
    std::optional<StopReason> stop_;
};

}  // namespace board
