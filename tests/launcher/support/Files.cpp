/*
 * File helpers for tests: parent folders are made before a file is written or copied, and a failed
 * read or write ends in an exception, so a test never goes on with a missing file.
 */
#include "Files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qbtest {

namespace {

void createParents(const std::filesystem::path& file) {
    // A bare file name has an empty parent path, which names no folder to create. Folders that
    // already exist are left as they are.
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
}

}  // namespace

void writeFile(const std::filesystem::path& file, std::string_view content) {
    createParents(file);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes what is still buffered, so an error that appears only then, such as a full
    // disk, is still seen by the check below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + file.string());
    }
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return content;
}

void installExecutable(const std::filesystem::path& source, const std::filesystem::path& target) {
    createParents(target);
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
}

}  // namespace qbtest

namespace qbtest {

std::string lines(std::initializer_list<std::string> each) {
    std::string text;
    for (const std::string& line : each) text += line + "\n";
    return text;
}

}  // namespace qbtest
