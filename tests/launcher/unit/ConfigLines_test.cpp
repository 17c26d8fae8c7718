// The line reader on its own: what it holds while it reads a line that never ends, and how it
// stays at the end.
#include "ConfigLines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// Gives `count` copies of one character, then a line feed, without holding them.
class RepeatedCharacter : public std::streambuf {
  public:
    RepeatedCharacter(char c, std::size_t count) : remaining(count) { chunk.assign(4096, c); }

  protected:
    int_type underflow() override {
        if (remaining == 0 && !lineEndGiven) {
            lineEndGiven = true;
            setg(&lineEnd, &lineEnd, &lineEnd + 1);
            return traits_type::to_int_type(lineEnd);
        }
        if (remaining == 0) return traits_type::eof();
        const std::size_t now = remaining < chunk.size() ? remaining : chunk.size();
        remaining -= now;
        setg(chunk.data(), chunk.data(), chunk.data() + now);
        return traits_type::to_int_type(chunk[0]);
    }

  private:
    std::string chunk;
    std::size_t remaining;
    char lineEnd = '\n';
    bool lineEndGiven = false;
};

// A 32 MiB line (the launcher once held all of such a line, three times over) leaves the reader
// holding no more than about twice the longest line it keeps.
TEST(ConfigLines, HoldsABoundedPartOfALineThatIsTooLong) {
    RepeatedCharacter source('x', std::size_t{32} << 20);
    ConfigLines lines(&source);
    std::string line;
    EXPECT_EQ(lines.next(line), ConfigLines::Next::TooLong);
    EXPECT_EQ(line, "");
    EXPECT_LE(line.capacity(), 2 * (ConfigLines::kMaxLineLength + 1));
    EXPECT_EQ(lines.lineNumber(), 1u);
    EXPECT_EQ(lines.next(line), ConfigLines::Next::End);
}

TEST(ConfigLines, NullSourceHasNoLines) {
    ConfigLines lines(nullptr);
    std::string line = "left over";
    EXPECT_EQ(lines.next(line), ConfigLines::Next::End);
    EXPECT_EQ(line, "");
    EXPECT_EQ(lines.lineNumber(), 0u);
}

TEST(ConfigLines, CountsLinesAndStaysAtTheEnd) {
    std::stringbuf source(" a \n\nb");
    ConfigLines lines(&source);
    std::string line;
    for (const char* expected : {"a", "", "b"}) {
        ASSERT_EQ(lines.next(line), ConfigLines::Next::Line);
        EXPECT_EQ(line, expected);
    }
    EXPECT_EQ(lines.lineNumber(), 3u);
    EXPECT_EQ(lines.next(line), ConfigLines::Next::End);
    source.str("more\n");
    EXPECT_EQ(lines.next(line), ConfigLines::Next::End) << "input after the end is not read";
}

}  // namespace
