#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qbtest {

// Writes exactly these bytes (no line-end translation), creating missing parent folders.
// Throws std::runtime_error when the file cannot be written.
void writeFile(const std::filesystem::path& file, std::string_view content);

// The file's bytes; throws std::runtime_error when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// Copies an executable to target (parents created) and gives it the owner's execute right.
void installExecutable(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace qbtest

namespace qbtest {

// The given lines, each followed by a line feed: expected output, written one line per entry.
std::string lines(std::initializer_list<std::string> each);

}  // namespace qbtest
