#include "pulseboard/WatchList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "pulseboard/RunReport.h"

namespace pulseboard {
namespace {
constexpr std::uint32_t kLabelSize = 4;  // a symbol without a size: the word at it
}  // namespace

std::string formatValue(const std::vector<std::uint8_t>& bytes) {
    const std::size_t size = bytes.size();
    if (size == 1 || size == 2 || size == 4 || size == 8) {
        std::uint64_t value = 0;
        for (std::size_t k = size; k-- > 0;) value = value << 8 | bytes[k];
        return std::to_string(value);
    }
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char hexByte[8];
        std::snprintf(hexByte, sizeof hexByte, "%s0x%02x", text.empty() ? "" : " ", byte);
        text += hexByte;
    }
    return text;
}

WatchList::WatchList(const board::ProgramImage& image, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::optional<board::Symbol> symbol = image.find(name);
        if (!symbol) throw board::BoardError("--watch: the image has no symbol '" + name + "'");
        symbols_.push_back({name, symbol->address, symbol->size != 0 ? symbol->size : kLabelSize});
    }
}

std::vector<std::string> WatchList::read(board::Board& board) const {
    std::vector<std::string> values;
    for (const WatchedSymbol& symbol : symbols_) {
        values.push_back(formatValue(board.readMemory(symbol.address, symbol.size)));
    }
    return values;
}

void writeWatchCsv(const std::string& path, const WatchList& list, const WatchSamples& samples) {
    std::ofstream out(path);
    out << "time_s";
    for (const WatchedSymbol& symbol : list.symbols()) out << ',' << symbol.name;
    out << '\n';
    for (const WatchSamples::Row& row : samples.rows) {
        char time[32];
        std::snprintf(time, sizeof time, "%.6f", row.seconds);
        out << time;
        for (const std::string& value : row.values) out << ',' << value;
        out << '\n';
    }
    out.close();
    if (!out) throw OutputError("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace pulseboard
