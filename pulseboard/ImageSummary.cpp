#include "pulseboard/ImageSummary.h"

namespace pulseboard {
namespace {

constexpr const char* kFirmwareVariables[] = {"i", "l", "o", "t", "x", "y", "z"};

void printFault(std::FILE* out, const board::FaultReport& fault, bool last) {
    if (!fault.taken) {
        std::fprintf(out, "%-10sat cycle %llu: %s (no handler entered)\n", "fault",
                     static_cast<unsigned long long>(fault.cycle), fault.fault.cause.c_str());
        return;
    }
    std::fprintf(out, "%-10s%s %s cycle %llu: %s\n", "fault", fault.handler.c_str(),
                 last && fault.inHandler ? "since" : "entered at",
                 static_cast<unsigned long long>(fault.cycle), fault.fault.cause.c_str());
}

}  // namespace

bool hasFirmwareVariables(const board::ProgramImage& image) {
    for (const char* name : kFirmwareVariables) {
        if (!image.find(name)) return false;
    }
    return true;
}

void printResetsAndFaults(std::FILE* out, const board::Board& board) {
    if (board.resets().empty()) std::fprintf(out, "%-10snone\n", "reset");
    for (const board::ResetEvent& reset : board.resets()) {
        std::fprintf(out, "%-10s%s at cycle %llu (%.6f s)\n", "reset", board::toString(reset.cause),
                     static_cast<unsigned long long>(reset.cycle), board.secondsAt(reset.cycle));
    }
    const std::vector<board::FaultReport> faults = board.faults();
    if (faults.empty()) std::fprintf(out, "%-10snone\n", "fault");
    for (std::size_t k = 0; k < faults.size(); ++k)
        printFault(out, faults[k], k + 1 == faults.size());
}

void printImageFacts(std::FILE* out, const board::Board& board, const WatchedValues& watched) {
    const board::Range& stack = board.image().stack();
    std::fprintf(out, "%-10sdeepest use %u of %u bytes, %s to %s (from %s)\n", "stack",
                 board.deepestStack(), stack.end - stack.begin, board::hex(stack.begin).c_str(),
                 board::hex(stack.end).c_str(), board::name(board.image().stackRule()));
    printResetsAndFaults(out, board);
    for (std::size_t k = 0; k < watched.names.size(); ++k) {
        std::fprintf(out, "%-10s%s = %s\n", "watch", watched.names[k].c_str(),
                     watched.values[k].c_str());
    }
    if (const std::optional<int>& status = board.exitStatus()) {
        std::fprintf(out, "%-10sthe program exited with status %d: pulseboard run's own\n", "exit",
                     *status);
    }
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
