#include "TempDir.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qbtest {

TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 names(seed());
    // create_directory reports false for a name that is taken, so a clash just draws again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("qb-test-" + std::to_string(names()));
        if (std::filesystem::create_directory(candidate)) {
            root = std::filesystem::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("no free temporary folder name under " + base.string());
}

TempDir::~TempDir() {
    std::error_code ignored;  // a destructor cannot report; a left-over folder is harmless
    std::filesystem::remove_all(root, ignored);
}

}  // namespace qbtest
