#include "pulseboard/ImageSummary.h"

#include <algorithm>

namespace pulseboard {
namespace {

constexpr const char* kFirmwareVariables[] = {"i", "l", "o", "t", "x", "y", "z"};
// Resets and earlier faults listed one a line; of more, the count (and the JSON has each).
constexpr std::size_t kListed = 10;

}  // namespace

bool hasFirmwareVariables(const board::ProgramImage& image) {
    for (const char* name : kFirmwareVariables) {
        if (!image.find(name)) return false;
    }
    return true;
}

void printResets(std::FILE* out, const board::Board& board, bool sayNone) {
    const std::vector<board::ResetEvent>& resets = board.resets();
    if (resets.empty() && sayNone) std::fprintf(out, "%-10snone\n", "reset");
    for (std::size_t k = 0; k < resets.size(); ++k) {
        // A device that keeps restarting would fill the screen: the first few and the last.
        if (k == kListed && resets.size() > kListed + 1) {
            std::fprintf(out, "%-10s... %zu more ...\n", "reset", resets.size() - kListed - 1);
            k = resets.size() - 1;
        }
        std::fprintf(
            out, "%-10s%s at cycle %llu (%.6f s)\n", "reset", board::toString(resets[k].cause),
            static_cast<unsigned long long>(resets[k].cycle), board.secondsAt(resets[k].cycle));
    }
}

void printFaults(std::FILE* out, const board::Board& board) {
    const std::vector<board::FaultReport> faults = board.faults();
    // The earlier ones, each where its handler was entered (the first few, as for resets); a
    // fault no handler took stopped the run as a guest error, which the summary gives apart.
    const std::size_t earlier = faults.empty() ? 0 : faults.size() - 1;
    for (std::size_t k = 0; k < earlier; ++k) {
        if (k == kListed) {
            std::fprintf(out, "%-10s... %zu more ...\n", "fault", earlier - kListed);
            break;
        }
        if (!faults[k].taken) continue;
        std::fprintf(out, "%-10s%s entered at cycle %llu: %s\n", "fault", faults[k].handler.c_str(),
                     static_cast<unsigned long long>(faults[k].cycle),
                     faults[k].fault.cause.c_str());
    }
    const std::optional<board::FaultReport> fault = board.fault();
    if (!fault || !fault->taken) {
        const bool anyTaken = std::any_of(faults.begin(), faults.end(),
                                          [](const board::FaultReport& f) { return f.taken; });
        if (!anyTaken) std::fprintf(out, "%-10snone\n", "fault");
        return;
    }
    std::fprintf(out, "%-10s%s %s cycle %llu: %s\n", "fault", fault->handler.c_str(),
                 fault->inHandler ? "since" : "entered at",
                 static_cast<unsigned long long>(fault->cycle), fault->fault.cause.c_str());
    if (!fault->inHandler) {
        std::fprintf(out, "%-10sthe handler has returned since\n", "");
    }
}

void printWatchAndExit(std::FILE* out, const board::Board& board, const WatchedValues& watched) {
    for (std::size_t k = 0; k < watched.names.size(); ++k) {
        std::fprintf(out, "%-10s%s = %s\n", "watch", watched.names[k].c_str(),
                     watched.values[k].c_str());
    }
    if (const std::optional<int>& status = board.exitStatus()) {
        std::fprintf(out, "%-10sthe program exited with status %d, which pulseboard run returns\n",
                     "exit", *status);
    }
}

void printImageFacts(std::FILE* out, const board::Board& board, const WatchedValues& watched) {
    const board::Range& stack = board.image().stack();
    std::fprintf(out, "%-10sdeepest use %u of %u bytes, %s to %s (from %s)\n", "stack",
                 board.deepestStack(), stack.end - stack.begin, board::hex(stack.begin).c_str(),
                 board::hex(stack.end).c_str(), board::name(board.image().stackRule()));
    printResets(out, board, true);
    printFaults(out, board);
    printWatchAndExit(out, board, watched);
}

OrderedJson stackJson(const board::Board& board) {
    const board::Range& stack = board.image().stack();
    return {{"bottom", stack.begin},
            {"top", stack.end},
            {"rule", board::name(board.image().stackRule())},
            {"deepest_bytes", board.deepestStack()}};
}

OrderedJson resetsJson(const board::Board& board) {
    OrderedJson list = OrderedJson::array();
    for (const board::ResetEvent& reset : board.resets()) {
        list.push_back({{"cause", board::toString(reset.cause)}, {"cycle", reset.cycle}});
    }
    return list;
}

OrderedJson faultsJson(const board::Board& board) {
    OrderedJson list = OrderedJson::array();
    for (const board::FaultReport& fault : board.faults()) {
        list.push_back({{"handler", fault.taken ? OrderedJson(fault.handler) : OrderedJson()},
                        {"cause", fault.fault.cause},
                        {"cycle", fault.cycle}});
    }
    return list;
}

OrderedJson watchJson(const WatchedValues& watched) {
    OrderedJson values = OrderedJson::object();
    for (std::size_t k = 0; k < watched.names.size(); ++k) {
        // A number where the value is one (1, 2, 4 or 8 bytes), else the text of its bytes.
        const std::string& value = watched.values[k];
        const bool number =
            !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        values[watched.names[k]] = number ? OrderedJson(std::stoull(value)) : OrderedJson(value);
    }
    return values;
}

}  // namespace pulseboard
