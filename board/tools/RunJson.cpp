/*
 * Turns the state of a finished run into one JSON object and writes it to a file. runJson() drives
 * a single JsonWriter through the helpers, each of which adds one key and its value to the object
 * runJson() has opened, so the order of the calls is the order of the keys. The helpers only read
 * the board, the tracker and the record. writeJson() adds the newline and the file handling, and
 * turns every failure of the file calls into an OutputError.
 */
#include "board/tools/RunJson.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "board/tools/JsonWriter.h"

namespace pulseboard {
namespace {

// An empty list, not null, stands for a run without resets, so a script can loop over it without a
// check.
void writeResets(JsonWriter& json, const board::Board& board) {
    json.key("resets");
    json.beginList();
    for (const board::ResetEvent& reset : board.resets()) {
        json.beginObject();
        json.key("cause");
        json.string(board::toString(reset.cause));
        json.key("cycle");
        // The braces accept widening only: a counter that became signed or floating would no
        // longer compile here.
        json.number(std::uint64_t{reset.cycle});
        json.endObject();
    }
    json.endList();
}

void writeVariables(JsonWriter& json, const board::Board& board) {
    json.key("variables");
    json.beginObject();
    json.key("x");
    json.number(std::uint64_t{board.read<std::uint32_t>("x")});
    json.key("y");
    json.number(static_cast<double>(board.read<float>("y")));
    json.key("z");
    json.number(std::uint64_t{board.read<std::uint32_t>("z")});
    json.key("t");
    json.number(std::uint64_t{board.read<std::uint8_t>("t")});
    json.key("o");
    json.number(std::uint64_t{board.read<std::uint32_t>("o")});
    json.key("l");
    json.number(std::uint64_t{board.read<std::uint32_t>("l")});
    json.endObject();
}

// `samples` counts the latest record alone, while `started` and `completed` are the tracker's
// totals. The state is read from the board's memory at the time of the call.
void writeRecord(JsonWriter& json, const board::Board& board, const RecordTracker& tracker,
                 const Record& record) {
    json.key("record");
    json.beginObject();
    json.key("state");
    // The firmware's own reading of `t`: 1 records, anything else is idle.
    json.string(board.read<std::uint8_t>("t") == 1 ? "recording" : "idle");
    json.key("samples");
    json.number(std::uint64_t{record.samples.size()});
    json.key("started");
    json.number(std::uint64_t{tracker.recordsStarted()});
    json.key("completed");
    json.number(std::uint64_t{tracker.recordsCompleted()});
    json.endObject();
}

void writePwm(JsonWriter& json, const board::Board& board) {
    // One measurement serves all three values, so period, high time and duty belong together.
    const board::PwmMeasurement pwm = board.pwm();
    json.key("pwm");
    json.beginObject();
    json.key("period_cycles");
    json.number(std::uint64_t{pwm.period});
    json.key("high_cycles");
    json.number(std::uint64_t{pwm.high});
    json.key("duty");
    // Without a complete period there is no duty to give.
    if (pwm.period == 0) {
        json.null();
    } else {
        json.number(pwm.duty());
    }
    json.endObject();
}

// The last fault the image took: the handler the core entered, why, and when. A fault that
// stopped the run as a board error instead is in board_error.
void writeFault(JsonWriter& json, const board::Board& board) {
    json.key("fault");
    const std::optional<board::FaultReport> fault = board.fault();
    // The key is already written, so this path must still give it a value before it returns; a key
    // without one would break the object.
    if (!fault || !fault->taken) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("handler");
    json.string(fault->handler);
    json.key("cause");
    json.string(fault->fault.cause);
    json.key("cycle");
    json.number(std::uint64_t{fault->cycle});
    json.endObject();
}

void writeBoardError(JsonWriter& json, const board::Board& board) {
    json.key("board_error");
    if (board.error()) {
        json.string(board.error()->message);
    } else {
        json.null();
    }
}

// Closes the file when an exception leaves writeJson(). The result of fclose is dropped here
// because an error is already on its way; the normal path closes the file itself and checks.
struct FileCloser {
    void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
};

// The caller passes errno by value, so building the message cannot change the error it names.
[[noreturn]] void cannotWrite(const std::string& path, int error) {
    throw OutputError("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

std::string runJson(const board::Board& board, const RunOutcome& outcome,
                    const RecordTracker& tracker, const Record& record) {
    JsonWriter json;
    json.beginObject();
    json.key("simulated_seconds");
    json.number(board.seconds());
    json.key("cycles");
    json.number(std::uint64_t{board.cycles()});
    json.key("instructions");
    json.number(std::uint64_t{board.instructions()});
    json.key("stopped");
    json.string(board::toString(outcome.reason));
    writeResets(json, board);
    writeFault(json, board);
    writeVariables(json, board);
    writeRecord(json, board, tracker, record);
    writePwm(json, board);
    json.key("deepest_stack_bytes");
    json.number(std::uint64_t{board.deepestStack()});
    writeBoardError(json, board);
    json.endObject();
    return json.text();
}

void writeJson(const std::string& path, const board::Board& board, const RunOutcome& outcome,
               const RecordTracker& tracker, const Record& record) {
    // The whole text exists before the file is opened: opening with "w" empties an existing file,
    // which an exception while building the text must not cause.
    const std::string text = runJson(board, outcome, tracker, record) + "\n";
    // Keeps an error left over from an earlier call from being reported as the cause.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
    if (!file) cannotWrite(path, errno);
    if (std::fputs(text.c_str(), file.get()) < 0) cannotWrite(path, errno);
    // Buffered text may reach the disk only now, so a full disk can first show up here. release()
    // gives up ownership beforehand, or the deleter would close the file a second time.
    if (std::fclose(file.release()) != 0) cannotWrite(path, errno);
}

}  // namespace pulseboard
