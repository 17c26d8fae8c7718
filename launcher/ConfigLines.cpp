#include "ConfigLines.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void trimEnd(std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && isSpace(line[end - 1])) --end;
    line.resize(end);
}

}  // namespace

ConfigLines::Next ConfigLines::next(std::string& line) {
    using Traits = std::streambuf::traits_type;
    line.clear();
    if (source == nullptr) {
        return Next::End;
    }
    bool readAny = false;
    bool cut = false;      // a NUL came: the rest of the line is dropped
    bool tooLong = false;  // the line is dropped
    for (Traits::int_type c = source->sbumpc(); !Traits::eq_int_type(c, Traits::eof());
         c = source->sbumpc()) {
        readAny = true;
        const char ch = Traits::to_char_type(c);
        if (ch == '\n') {
            break;
        }
        if (cut || tooLong) {
            continue;
        }
        if (ch == '\0') {
            cut = true;
        } else if (!line.empty() || !isSpace(ch)) {
            line.push_back(ch);
            // Blanks at the end do not count against the limit; what stays beyond it is text.
            if (line.size() > kMaxLineLength) {
                trimEnd(line);
                tooLong = line.size() > kMaxLineLength;
            }
        }
    }
    if (!readAny) {
        // Once at the end (or after a read error), stay there.
        source = nullptr;
        return Next::End;
    }
    ++number;
    if (tooLong) {
        line.clear();
        return Next::TooLong;
    }
    trimEnd(line);
    return Next::Line;
}
