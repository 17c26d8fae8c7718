#pragma once

#include <streambuf>
#include <string>

// The configuration file's lines. A line ends at a line feed; the last one may lack it. Each line
// is cut at its first NUL byte (the rest up to the line feed is dropped) and trimmed of white
// space at both ends: blank, tab, line feed, vertical tab, form feed and carriage return, the
// classic locale's space class. A read error ends the lines like the end of the file.
class ConfigLines {
  public:
    enum class Next { Line, End };

    // Reads from source, which must outlive this object; a null source has no lines.
    explicit ConfigLines(std::streambuf* input) : source(input) {}

    // Line: `line` holds the next line. End: there are no more lines, and never will be.
    Next next(std::string& line);

  private:
    std::streambuf* source;
};
