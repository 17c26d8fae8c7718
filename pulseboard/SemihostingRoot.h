// The folder a program's semihosting file operations stay inside (--semihosting-root). Every
// path is taken relative to it and resolved by the kernel beneath it (openat2 with
// RESOLVE_BENEATH), so neither "..", nor an absolute path, nor a symbolic link can lead out; a
// path that tries is refused before anything is opened.
#pragma once

#include <filesystem>
#include <string>

namespace pulseboard {

class SemihostingRoot {
  public:
    // Throws std::runtime_error when the folder cannot be opened.
    explicit SemihostingRoot(const std::filesystem::path& folder);
    ~SemihostingRoot();
    SemihostingRoot(const SemihostingRoot&) = delete;
    SemihostingRoot& operator=(const SemihostingRoot&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // A file descriptor, or -errno when the system refuses (no such file, a folder...).
    // `flags` are open(2)'s. Throws PathOutsideRoot for a path that would leave the folder.
    int open(const std::string& path, int flags) const;
    // 0, or -errno; throws as open.
    int remove(const std::string& path) const;
    int rename(const std::string& from, const std::string& to) const;

  private:
    // The folder holding the path's last part, as a descriptor (or -errno), and that part.
    int openParent(const std::string& path, std::string& leaf) const;

    std::filesystem::path folder_;
    int descriptor_ = -1;
};

// A path that would leave the root: absolute, with "..", or through a link that points out.
class PathOutsideRoot : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace pulseboard
