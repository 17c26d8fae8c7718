// Per handler, its instructions and cycles on the board: the image runs with pulses at 10 kHz
// (every edge served on its own), and each handler is stepped through from a breakpoint at its
// first instruction to its exit.
#include <algorithm>
#include <cstdio>
#include <string>

#include "BenchSupport.h"

namespace boardbench {
namespace {

using board::Board;
using board::StopReason;

constexpr double kPulseHz = 10'000;
constexpr double kRecordingSeconds = 0.02;          // period steps that store a sample
constexpr double kIdleSeconds = 0.02;               // then, with `t` = 2, steps that store none
constexpr std::uint32_t kTimer0Cctl1 = 0x40000004;  // channel 1's flag: the channel-1 path
constexpr std::uint32_t kTimer0Ccr1 = 0x40000014;   // the PWM copy: the period step's last write
constexpr std::uint32_t kPort4Flags = 0x40004C3D;   // the pulse input's flag, cleared last

struct Sum {
    std::uint64_t instructions = 0, cycles = 0, entries = 0;
    unsigned runs = 0;

    void add(std::uint64_t i, std::uint64_t c, std::uint64_t entry) {
        instructions += i;
        cycles += c;
        entries += entry;
        ++runs;
    }
    HandlerCost cost() const {
        if (runs == 0) return {};
        const auto mean = [&](std::uint64_t total) { return static_cast<double>(total) / runs; };
        return {mean(instructions), mean(cycles), mean(entries), runs};
    }
};

bool wrote(const Board& board, std::uint32_t address) {
    for (const board::AccessRecord& record : board.accessLog().records()) {
        if (record.write && record.address == address) return true;
    }
    return false;
}

// Cycles from `start` to the end of the instruction that wrote `address` (in the access log).
std::uint64_t cyclesUntilWrite(const Board& board, board::Cycles start, std::uint32_t address) {
    for (const board::AccessRecord& record : board.accessLog().records()) {
        if (record.write && record.address == address) return record.cycle + 1 - start;
    }
    throw board::BoardError("the handler did not write " + board::hex(address));
}

std::uint64_t exits(const Board& board) {
    return board.exceptions().returns() + board.exceptions().tailChains();
}

class Stepper {
  public:
    explicit Stepper(Board& board)
        : board_(board),
          handlers_{symbolAddress(board, "port4_ISR_handler"), symbolAddress(board, "interrupto"),
                    symbolAddress(board, "timer2")} {}

    void runFor(double seconds) {
        const board::Cycles end = board_.cycles() + board_.cyclesFor(seconds);
        for (const std::uint32_t address : handlers_) board_.addBreakpoint(address);
        while (board_.cycles() < end) {
            const StopReason reason = board_.runFor(end - board_.cycles());
            if (reason == StopReason::TimeReached) break;
            expectStop(board_, reason, StopReason::Breakpoint);
            measureHandler();
        }
        for (const std::uint32_t address : handlers_) board_.removeBreakpoint(address);
    }

    HandlerCosts costs() const {
        return {edge_.cost(),
                channel1_.cost(),
                periodSample_.cost(),
                periodNoSample_.cost(),
                timer2_.cost(),
                edge_.runs == 0 ? 0.0 : static_cast<double>(clearSum_) / edge_.runs,
                static_cast<double>(longestStretch_)};
    }
    unsigned otherInterrupto() const { return other_; }

  private:
    // From the first instruction to the handler's exit, with the breakpoints out of the way.
    void measureHandler() {
        const std::uint32_t handler = board_.pc();
        for (const std::uint32_t address : handlers_) board_.removeBreakpoint(address);
        board_.accessLog().clear();
        const std::uint64_t instructions = board_.instructions(), cycles = board_.cycles();
        const std::uint64_t exitsBefore = exits(board_);
        const std::uint64_t tailChainsBefore = board_.exceptions().tailChains();
        // A run tail-chained from the one just measured: its entry is that run's exit.
        const std::uint64_t entry =
            cycles == lastExit_ && lastTailChained_ ? 0 : board::ExceptionUnit::kEntryCycles;
        while (exits(board_) == exitsBefore) {
            expectStop(board_, board_.step(), StopReason::Step);
        }
        lastExit_ = board_.cycles();
        lastTailChained_ = board_.exceptions().tailChains() != tailChainsBefore;
        const std::uint64_t i = board_.instructions() - instructions;
        const std::uint64_t c = board_.cycles() - cycles;
        followStretch(handler != handlers_[0], entry == 0, i, c - i);
        if (handler == handlers_[0]) {
            edge_.add(i, c, entry);
            clearSum_ += cyclesUntilWrite(board_, cycles, kPort4Flags);
        } else if (handler == handlers_[2]) {
            timer2_.add(i, c, entry);
        } else if (wrote(board_, kTimer0Ccr1)) {
            Sum& sum = board_.read<std::uint32_t>("o") != 0 ? periodSample_ : periodNoSample_;
            sum.add(i, c, entry);
        } else if (wrote(board_, kTimer0Cctl1)) {
            channel1_.add(i, c, entry);
        } else {
            ++other_;
        }
        for (const std::uint32_t address : handlers_) board_.addBreakpoint(address);
    }

    // Back-to-back runs of the other handlers, during which the pulse input waits: from the
    // first one's entry to the end of the last one's instructions.
    void followStretch(bool other, bool chained, std::uint64_t instructions, std::uint64_t exit) {
        if (other) {
            if (chained && lastWasOther_) {
                stretch_ += lastExitCycles_ + instructions;
            } else {
                stretch_ = (chained ? board::ExceptionUnit::kTailChainCycles
                                    : board::ExceptionUnit::kEntryCycles) +
                           instructions;
            }
            longestStretch_ = std::max(longestStretch_, stretch_);
        }
        lastWasOther_ = other;
        lastExitCycles_ = exit;
    }

    Board& board_;
    std::uint32_t handlers_[3];
    Sum edge_, channel1_, periodSample_, periodNoSample_, timer2_;
    unsigned other_ = 0;
    std::uint64_t clearSum_ = 0;
    std::uint64_t stretch_ = 0, longestStretch_ = 0, lastExitCycles_ = 0;
    bool lastWasOther_ = false;
    board::Cycles lastExit_ = 0;
    bool lastTailChained_ = false;
};

void printRow(const char* name, const HandlerCost& cost) {
    std::printf("  %-36s %5u  %12.1f  %11.1f  %11.1f  %14.1f\n", name, cost.runs, cost.instructions,
                cost.entryCycles, cost.cycles - cost.instructions, cost.perRun());
}

}  // namespace

HandlerCosts measureHandlerCosts() {
    board::BoardOptions options;
    options.logAccesses = true;  // the stepper finds the flag clears in it
    const auto board = bootedBoard(kPulseHz, options);
    Stepper stepper(*board);
    stepper.runFor(kRecordingSeconds);
    board->write<std::uint8_t>("t", 2);  // any value but 1 is idle: the next steps store nothing
    stepper.runFor(kIdleSeconds);
    if (stepper.otherInterrupto() != 0) {
        std::printf("  (interrupto found no source %u times)\n", stepper.otherInterrupto());
    }
    return stepper.costs();
}

void printHandlerCosts(const HandlerCosts& costs) {
    std::printf(
        "=== handler cost on the board (pulses at %.0f kHz; Cortex-M4 instruction timing,\n"
        "    exception entry %llu, return %llu, tail-chain %llu cycles)\n",
        kPulseHz / 1000, static_cast<unsigned long long>(board::ExceptionUnit::kEntryCycles),
        static_cast<unsigned long long>(board::ExceptionUnit::kReturnCycles),
        static_cast<unsigned long long>(board::ExceptionUnit::kTailChainCycles));
    std::printf("  %-36s %5s  %12s  %11s  %11s  %14s\n", "handler", "runs", "instructions", "entry",
                "exit", "cycles per run");
    printRow("port4_ISR_handler", costs.edge);
    printRow("interrupto, channel-1 path", costs.channel1);
    printRow("interrupto, period step (sample)", costs.periodSample);
    printRow("interrupto, period step (no sample)", costs.periodNoSample);
    printRow("timer2", costs.timer2);
    std::printf(
        "  (means over the runs, in cycles; exit: the return, or the tail-chain into a request\n"
        "   standing at the end, which is then the next run's entry and not counted again)\n\n");
}

}  // namespace boardbench
