// The line reader on its own: how it ends.
#include "ConfigLines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace {

TEST(ConfigLines, NullSourceHasNoLines) {
    ConfigLines lines(nullptr);
    std::string line = "left over";
    EXPECT_EQ(lines.next(line), ConfigLines::Next::End);
    EXPECT_EQ(line, "");
}

TEST(ConfigLines, GivesTrimmedLinesAndStaysAtTheEnd) {
    std::stringbuf source(" a \n\nb");
    ConfigLines lines(&source);
    std::string line;
    for (const char* expected : {"a", "", "b"}) {
        ASSERT_EQ(lines.next(line), ConfigLines::Next::Line);
        EXPECT_EQ(line, expected);
    }
    EXPECT_EQ(lines.next(line), ConfigLines::Next::End);
    source.str("more\n");
    EXPECT_EQ(lines.next(line), ConfigLines::Next::End) << "input after the end is not read";
}

}  // namespace
