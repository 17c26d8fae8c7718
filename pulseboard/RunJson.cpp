#include "pulseboard/RunJson.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace pulseboard {
namespace {

// Keys stay in the order they are set, so the summary reads in the order of the text summary.
using Json = nlohmann::ordered_json;

// Each of the firmware's variables as the image holds it, or null where the image has none.
template <class T>
Json variable(const board::Board& board, const char* name) {
    if (!board.image().find(name)) return nullptr;
    return board.read<T>(name);
}

Json variables(const board::Board& board) {
    // A `y` that is not a number has no JSON form: the dump writes it as null.
    return {{"x", variable<std::uint32_t>(board, "x")}, {"y", variable<float>(board, "y")},
            {"z", variable<std::uint32_t>(board, "z")}, {"t", variable<std::uint8_t>(board, "t")},
            {"o", variable<std::uint32_t>(board, "o")}, {"l", variable<std::uint32_t>(board, "l")}};
}

Json record(const board::Board& board, const RecordTracker& tracker, const Record& record) {
    if (!hasFirmwareVariables(board.image())) {
        return {
            {"state", nullptr}, {"samples", nullptr}, {"started", nullptr}, {"completed", nullptr}};
    }
    // The firmware's own reading of `t`: 1 records, anything else is idle.
    return {{"state", board.read<std::uint8_t>("t") == 1 ? "recording" : "idle"},
            {"samples", record.samples.size()},
            {"started", tracker.recordsStarted()},
            {"completed", tracker.recordsCompleted()}};
}

Json pwm(const board::Board& board) {
    const board::PwmMeasurement pwm = board.pwm();
    // Without a complete period there is no duty to give.
    return {{"period_cycles", pwm.period},
            {"high_cycles", pwm.high},
            {"duty", pwm.period == 0 ? Json() : Json(pwm.duty())}};
}

// The last fault the image took: the handler the core entered, why, and when. A fault that
// stopped the run as a board error instead is in board_error.
Json fault(const board::Board& board) {
    const std::optional<board::FaultReport> fault = board.fault();
    if (!fault || !fault->taken) return nullptr;
    return {{"handler", fault->handler}, {"cause", fault->fault.cause}, {"cycle", fault->cycle}};
}

Json boardError(const board::Board& board) {
    if (!board.error()) return nullptr;
    return board.error()->message;
}

struct FileCloser {
    void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
};

[[noreturn]] void cannotWrite(const std::string& path, int error) {
    throw OutputError("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

std::string runJson(const board::Board& board, const RunOutcome& outcome,
                    const RecordTracker& tracker, const Record& record,
                    const WatchedValues& watched) {
    Json json;
    json["simulated_seconds"] = board.seconds();
    json["cycles"] = board.cycles();
    json["instructions"] = board.instructions();
    json["stopped"] = stoppedText(outcome);
    json["resets"] = resetsJson(board);
    json["fault"] = fault(board);
    json["variables"] = variables(board);
    json["record"] = pulseboard::record(board, tracker, record);
    json["pwm"] = pwm(board);
    json["deepest_stack_bytes"] = board.deepestStack();
    json["board_error"] = boardError(board);
    json["stack"] = stackJson(board);
    json["faults"] = faultsJson(board);
    json["watch"] = watchJson(watched);
    json["exit_status"] = board.exitStatus() ? Json(*board.exitStatus()) : Json();
    // Texts from the image (a handler's name, a guest error) need not be UTF-8: a byte that is
    // not is replaced rather than failing the whole summary.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void writeJson(const std::string& path, const board::Board& board, const RunOutcome& outcome,
               const RecordTracker& tracker, const Record& record, const WatchedValues& watched) {
    const std::string text = runJson(board, outcome, tracker, record, watched) + "\n";
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
    if (!file) cannotWrite(path, errno);
    if (std::fputs(text.c_str(), file.get()) < 0) cannotWrite(path, errno);
    if (std::fclose(file.release()) != 0) cannotWrite(path, errno);
}

}  // namespace pulseboard
