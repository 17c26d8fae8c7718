/*
 * Runs the firmware image on the virtual board and turns its access log into a list of period
 * steps the tests can check. The run helpers all go through the board and then update the step
 * log, so its steps are current when a helper returns. While steps are being awaited, the log is
 * also updated inside the run condition, because a step's variables can only be read at the moment
 * its last write is the newest record. The remaining helpers convert cycles to times, place edges
 * and move the record buffer in and out.
 */
#include "OnBoard.h"

#include <cstring>

namespace onboard {
namespace {
// Enough for the set-up from reset (72 records) and far more than any stretch between two
// looks of the step log; keeps long records from filling memory with old records.
constexpr std::size_t kLogCapacity = 1u << 16;
constexpr double kHalveAndScale = 1875.0 / 128.0;
constexpr unsigned kIrqTimer0 = 8;   // interrupto
constexpr unsigned kIrqTimer2 = 12;  // timer2

// The step log reads the access log.
board::BoardOptions logged() {
    board::BoardOptions options;
    options.logAccesses = true;
    return options;
}
}  // namespace

float rateFor(std::uint64_t edges) {
    // The shift drops an odd last edge: 101 edges give 50 * 14.6484375 = 732.421875, the same as
    // 100. The product is formed in double, so the cast to float is the rounding step.
    return static_cast<float>(static_cast<double>(edges >> 1) * kHalveAndScale);
}

Code codeOf(const Board& board, const std::string& function) {
    const board::Symbol& symbol = board.image().symbol(function);
    const std::uint32_t begin = symbol.address & ~1u;  // the Thumb bit
    return Code{begin, begin + symbol.size};
}

StepLog::StepLog(Board& board)
    : board_(board),
      port4_(codeOf(board, "port4_ISR_handler")),
      interrupto_(codeOf(board, "interrupto")),
      timer2_(codeOf(board, "timer2")) {}

void StepLog::restart() {
    seen_ = 0;
    open_ = Step{};
    steps_.clear();
    interruptoBefore_ = timer2Before_ = 0;
}

void StepLog::update() {
    const board::AccessLog& log = board_.accessLog();
    const std::size_t total = log.dropped() + log.records().size();
    // Both totals include dropped records, so the difference stays right after the log has
    // discarded old ones. With 5000 dropped, 65536 kept and 70000 seen, 536 are fresh and the loop
    // starts at index 65000. If the total ever fell below seen_, the unsigned difference would
    // wrap and the check below would throw.
    const std::size_t fresh = total - seen_;
    if (fresh > log.records().size()) {
        throw std::runtime_error("the step log fell behind the access log");
    }
    for (std::size_t index = log.records().size() - fresh; index < log.records().size(); ++index) {
        take(log.records()[index], index + 1 == log.records().size());
    }
    seen_ = total;
}

void StepLog::take(const AccessRecord& record, bool last) {
    using namespace address;
    if (!record.write) {
        if (record.address == timer0Vector) ++open_.vectorReads;
        return;
    }
    if (record.address == port4InterruptFlag && port4_.contains(record.pc)) ++open_.edges;
    if (record.address == timer2CcControl0 && timer2_.contains(record.pc)) ++open_.timer2Acks;
    // The same register written from code outside interrupto, such as set-up, does not close a
    // step.
    if (record.address != timer0CcValue1 || !interrupto_.contains(record.pc)) return;
    // The step's variables are read now, so this must be the newest access.
    if (!last) throw std::runtime_error("a period step was seen too late to read its variables");
    // The board keeps running totals, so each step's share is the difference from the totals at
    // the previous step.
    const std::uint64_t interrupto = board_.exceptions().handlerRuns(kIrqTimer0);
    const std::uint64_t timer2 = board_.exceptions().handlerRuns(kIrqTimer2);
    open_.interruptoRuns = static_cast<unsigned>(interrupto - interruptoBefore_);
    open_.timer2Runs = static_cast<unsigned>(timer2 - timer2Before_);
    interruptoBefore_ = interrupto;
    timer2Before_ = timer2;
    open_.cycle = record.cycle;
    open_.y = board_.read<float>("y");
    open_.o = board_.read<std::uint32_t>("o");
    open_.t = board_.read<std::uint8_t>("t");
    open_.compare1 = board_.timer0().compare(1);
    steps_.push_back(open_);
    // Whatever is logged after this write counts toward the next window.
    open_ = Step{};
}

ImageOnBoard::ImageOnBoard() : board(PULSETACH_ELF, logged()), log(board) {
    board.accessLog().setCapacity(kLogCapacity);
}

::testing::AssertionResult ImageOnBoard::ranAsExpected(StopReason reason,
                                                       StopReason expected) const {
    // Checked first, so a guest error is reported with its own message rather than as a wrong stop
    // reason.
    if (board.error()) {
        return ::testing::AssertionFailure() << "guest error: " << board.error()->message;
    }
    if (reason != expected) {
        return ::testing::AssertionFailure() << "the run ended with " << board::toString(reason)
                                             << ", not " << board::toString(expected);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ImageOnBoard::runToIdle() {
    const StopReason reason = board.runUntilIdle();
    log.update();
    return ranAsExpected(reason, StopReason::Idle);
}

::testing::AssertionResult ImageOnBoard::runTo(const std::string& function) {
    const std::uint32_t entry = code(function).begin;
    board.addBreakpoint(entry);
    const StopReason reason = board.runUntilIdle();
    // Removed before the result is judged, so a failed run leaves no breakpoint behind.
    board.removeBreakpoint(entry);
    log.update();
    if (auto result = ranAsExpected(reason, StopReason::Breakpoint); !result) return result;
    if (board.pc() != entry) return ::testing::AssertionFailure() << "stopped elsewhere";
    return ::testing::AssertionSuccess();
}

StopReason ImageOnBoard::observe(Cycles cycles, const std::function<bool()>& stop) {
    const std::function<bool()> condition = [&] {
        // Must come before stop(), whose answer may depend on the steps just logged.
        log.update();
        return stop && stop();
    };
    const StopReason reason = board.runUntil(condition, cycles);
    log.update();
    return reason;
}

::testing::AssertionResult ImageOnBoard::runSteps(std::size_t count) {
    const std::size_t target = log.steps().size() + count;
    // A step may come late by the handlers in its way, never by a whole period.
    const Cycles limit = (count + 1) * periodTicks;
    const StopReason reason = observe(limit, [&] { return log.steps().size() >= target; });
    return ranAsExpected(reason, StopReason::Predicate);
}

std::uint32_t ImageOnBoard::variableAddress(const std::string& name) const {
    return board.image().symbol(name).address;
}

Cycles ImageOnBoard::nextWrap() {
    const board::Timer& timer = board.timer0();
    const Cycles now = board.cycles();
    // The counter holds its top value for one tick before wrapping, hence the 1: at 47990 with a
    // top of 47999, the wrap is 10 cycles away.
    return now + (timer.compare(0) - timer.counter(now)) + 1;
}

double ImageOnBoard::secondsAt(Cycles cycle) const {
    return board.seconds() + static_cast<double>(cycle - board.cycles()) / clockHz;
}

void ImageOnBoard::addEdges(const std::vector<double>& risingSeconds, double highSeconds) {
    const board::Pin input = board.wiring().pulseInput;
    board.addPinLevels(board::pulsesAt(risingSeconds, highSeconds), input.port, input.pin);
}

void ImageOnBoard::fillRecord(float value) {
    std::vector<std::uint8_t> bytes(recordSlots * sizeof(float));
    for (std::size_t slot = 0; slot < recordSlots; ++slot) {
        std::memcpy(&bytes[slot * sizeof(float)], &value, sizeof(float));
    }
    board.writeMemory(variableAddress("i"), bytes);
}

std::vector<float> ImageOnBoard::record() {
    const std::vector<std::uint8_t> bytes =
        board.readMemory(variableAddress("i"), recordSlots * sizeof(float));
    std::vector<float> values(recordSlots);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

}  // namespace onboard
