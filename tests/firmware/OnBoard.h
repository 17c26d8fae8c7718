// The real pulsetach image on the virtual board, for the tests that run it: the board from
// power-up, the image's code by symbol, and a log of the period steps as they happen, read off
// the board's access log while it runs.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/Board.h"

namespace onboard {

using board::AccessRecord;
using board::Board;
using board::Cycles;
using board::StopReason;

// Register addresses, as the image's set-up tables give them.
namespace address {
constexpr std::uint32_t watchdogControl = 0x4000480C;
constexpr std::uint32_t timer0CcControl0 = 0x40000002;
constexpr std::uint32_t timer0CcControl1 = 0x40000004;
constexpr std::uint32_t timer0CcValue1 = 0x40000014;  // the PWM compare value
constexpr std::uint32_t timer0Vector = 0x4000002E;
constexpr std::uint32_t timer2CcControl0 = 0x40000802;
constexpr std::uint32_t timer2CcControl1 = 0x40000804;
constexpr std::uint32_t port1Input = 0x40004C00;
constexpr std::uint32_t port4InterruptEnable = 0x40004C3B;
constexpr std::uint32_t port4InterruptFlag = 0x40004C3D;
constexpr std::uint32_t setEnable0 = 0xE000E100;
constexpr std::uint32_t cpacr = 0xE000ED88;
}  // namespace address

constexpr std::uint32_t clockHz = 24'000'000;
constexpr Cycles periodTicks = 48'000;  // timer 0: one measurement window, one PWM period
constexpr double periodSeconds = static_cast<double>(periodTicks) / clockHz;
constexpr Cycles timer2Ticks = 24'000;
constexpr std::uint32_t recordSlots = 6000;     // i[0..5999]
constexpr std::uint32_t fullRecord = 5999;      // samples of a full record, at i[1..5999]
constexpr std::uint32_t stackTop = 0x20010000;  // and the initial stack pointer
constexpr std::uint32_t stackBottom = 0x2000FE00;

// The rate a period step gives for the edges counted in its window, from the exact quotient:
// halve the count (an odd count loses its last edge), times 1875/128, rounded once to single
// precision. Independent of the image's own instruction sequence.
float rateFor(std::uint64_t edges);
inline std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// What one period step left behind, and what happened in the window it closed.
struct Step {
    Cycles cycle = 0;  // of the step's last access, the write of the PWM compare value
    // Counted in the access log:
    unsigned edges = 0;        // runs of port4_ISR_handler in the window (each clears the flag)
    unsigned vectorReads = 0;  // reads of timer 0's vector register (interrupto reads it once)
    unsigned timer2Acks = 0;   // writes of timer 2's CC0 control by timer2 (its acknowledgement)
    // Counted by the board's exception unit (entries and tail-chains into the handler):
    unsigned interruptoRuns = 0;
    unsigned timer2Runs = 0;
    float y = 0;
    std::uint32_t o = 0;
    std::uint8_t t = 0;
    std::uint16_t compare1 = 0;  // timer 0's CCR1 after the step
};

// The code of a function of the image: [begin, end).
struct Code {
    std::uint32_t begin = 0, end = 0;
    bool contains(std::uint32_t pc) const { return pc >= begin && pc < end; }
};
Code codeOf(const Board& board, const std::string& function);

// Follows the board's access log and cuts it into period steps. The period step is the only
// code that writes the PWM compare value from interrupto, and that write is its last access.
class StepLog {
  public:
    explicit StepLog(Board& board);
    // Takes in the records added since the last call. It must be called after every peripheral
    // write (runUntil's condition is), so that a step's variables are read right after it.
    void update();
    // Forgets everything; after a board reset.
    void restart();
    const std::vector<Step>& steps() const { return steps_; }
    // Records seen so far, all of them (the log itself keeps only the latest).
    std::size_t recordsSeen() const { return seen_; }

  private:
    void take(const AccessRecord& record, bool last);

    Board& board_;
    Code port4_, interrupto_, timer2_;
    std::size_t seen_ = 0;
    Step open_;
    std::uint64_t interruptoBefore_ = 0, timer2Before_ = 0;
    std::vector<Step> steps_;
};

class ImageOnBoard : public ::testing::Test {
  protected:
    ImageOnBoard();

    // From power-up to main's idle loop, without a guest error.
    ::testing::AssertionResult runToIdle();
    // From where the board is to the first instruction of a function, without a guest error.
    ::testing::AssertionResult runTo(const std::string& function);
    // Runs until `count` more period steps are done: the board stops right after the last one.
    ::testing::AssertionResult runSteps(std::size_t count);
    // Runs with the step log following until `stop` holds (checked at every peripheral access,
    // exception entry and return and scheduled event) or `cycles` have passed.
    StopReason observe(Cycles cycles, const std::function<bool()>& stop = {});
    // No guest error, and the run ended the way it should.
    ::testing::AssertionResult ranAsExpected(StopReason reason, StopReason expected) const;

    Code code(const std::string& function) const { return codeOf(board, function); }
    std::uint32_t variableAddress(const std::string& name) const;
    // The cycle at which timer 0 next wraps to 0 (the end of the running window).
    Cycles nextWrap();
    // The time of a cycle ahead of now, at the set-up's clock.
    double secondsAt(Cycles cycle) const;
    // Rising edges on the pulse input at the given times, each high for `highSeconds`.
    void addEdges(const std::vector<double>& risingSeconds, double highSeconds = 2e-7);
    // Fills the record buffer with a value the image never stores, so stores show.
    void fillRecord(float value);
    std::vector<float> record();

    Board board;
    StepLog log;
};

// Names a parameterised test after its case's `name`.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
        return test.param.name;
    }
};

// A value no period step can produce (rates are never negative).
constexpr float untouched = -1.0f;

}  // namespace onboard
