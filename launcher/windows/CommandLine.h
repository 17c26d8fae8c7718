#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Building the one command line that the Windows build hands to the runtime. The runtime's C
// runtime splits that line into argv again, so an argument that must arrive as written is quoted
// by the splitting rules of the Microsoft C runtime.
namespace CommandLine {

// Returns the argument unchanged when it is not empty and holds no blank, tab or double quote;
// otherwise wraps it in double quotes, escapes each double quote with a backslash and doubles the
// backslashes that precede a double quote or the closing quote, so the C runtime reads it back as
// exactly this one argument.
std::string quoteArgument(const std::string& argument);

// Joins the executable (already quoted) and the arguments with one blank each. Of the arguments,
// the last `quotedTailCount` are passed through quoteArgument; the others go in exactly as they
// are, because they were put in their final form when the list was built.
std::string join(const std::string& executable, const std::vector<std::string>& arguments,
                 std::size_t quotedTailCount);

}  // namespace CommandLine
