// What `pulseboard run --watch NAME[,NAME...]` follows: global symbols of any image, read from
// the board by their addresses and sizes; at the end of the run for the summary and, with
// --csv, sampled at a fixed interval of simulated time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/Board.h"

namespace pulseboard {

struct WatchedSymbol {
    std::string name;
    std::uint32_t address = 0;
    // Bytes read: the symbol's size, or a word for a symbol without one (a label).
    std::uint32_t size = 0;
};

// A symbol's value as text: an unsigned number in decimal for 1, 2, 4 or 8 bytes, else the bytes
// in hex ("0x01 0x02 ...").
std::string formatValue(const std::vector<std::uint8_t>& bytes);

class WatchList {
  public:
    // Throws board::BoardError, naming it, for a symbol the image does not have.
    WatchList(const board::ProgramImage& image, const std::vector<std::string>& names);

    const std::vector<WatchedSymbol>& symbols() const { return symbols_; }
    bool empty() const { return symbols_.empty(); }
    // The present values, in the order given, as formatValue writes them.
    std::vector<std::string> read(board::Board& board) const;

  private:
    std::vector<WatchedSymbol> symbols_;
};

// The watched values at fixed times: a row per sample.
struct WatchSamples {
    struct Row {
        double seconds = 0;
        std::vector<std::string> values;
    };
    std::vector<Row> rows;
};

// "time_s,NAME,..." and a row per sample. Throws OutputError, naming the file, when it cannot be
// written.
void writeWatchCsv(const std::string& path, const WatchList& list, const WatchSamples& samples);

}  // namespace pulseboard
