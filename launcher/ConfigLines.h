#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

// The configuration file's lines, read with bounded memory. A line ends at a line feed; the last
// one may lack it. Each line is cut at its first NUL byte (the rest up to the line feed is
// dropped) and trimmed of white space at both ends: blank, tab, line feed, vertical tab, form
// feed and carriage return, the classic locale's space class. A trimmed line longer than
// kMaxLineLength is read to its end without being kept. A read error ends the lines like the end
// of the file.
class ConfigLines {
  public:
    // The longest argument that Linux passes to a program (MAX_ARG_STRLEN: 32 pages of 4 KiB,
    // its terminating NUL included); a longer line could never reach the runtime.
    static constexpr std::size_t kMaxLineLength = 128 * 1024 - 1;

    enum class Next { Line, TooLong, End };

    // Reads from source, which must outlive this object; a null source has no lines.
    explicit ConfigLines(std::streambuf* input) : source(input) {}

    // Line: `line` holds the next line. TooLong: the next line was longer than kMaxLineLength,
    // `line` is empty. End: there are no more lines, and never will be.
    Next next(std::string& line);

    // The number of the line that next() returned last, counted from 1.
    std::size_t lineNumber() const { return number; }

  private:
    std::streambuf* source;
    std::size_t number = 0;
};
