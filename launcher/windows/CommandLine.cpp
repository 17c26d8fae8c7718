#include "CommandLine.h"

namespace CommandLine {

std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a double quote follows them.
        const std::size_t copies = c == '"' ? 2 * backslashes + 1 : backslashes;
        quoted.append(copies, '\\');
        quoted += c;
        backslashes = 0;
    }
    // Before the closing quote every backslash is doubled, so none of them escapes it.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string join(const std::string& executable, const std::vector<std::string>& arguments,
                 std::size_t quotedTailCount) {
    const std::size_t firstQuoted =
        quotedTailCount < arguments.size() ? arguments.size() - quotedTailCount : 0;
    std::string line = executable;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        line += ' ';
        line += i >= firstQuoted ? quoteArgument(arguments[i]) : arguments[i];
    }
    return line;
}

}  // namespace CommandLine
