#pragma once

#include <filesystem>

namespace qbtest {

// A fresh, empty folder under the system's temporary folder, removed with all its content when
// the object goes. Its path is canonical, so it compares equal to what getcwd reports inside it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }

  private:
    std::filesystem::path root;
};

}  // namespace qbtest
