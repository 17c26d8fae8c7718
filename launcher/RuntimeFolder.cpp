#include "RuntimeFolder.h"

namespace {

// A root (/, C:\) is its own parent. Boost answers the empty path for /, and the bare drive C:
// for C:\, either of which, joined with "eclipse", would name a folder relative to the current
// directory instead.
boost::filesystem::path parentStoppingAtRoot(const boost::filesystem::path& dir) {
    return dir.has_relative_path() ? dir.parent_path() : dir;
}

}  // namespace

boost::filesystem::path runtimeFolderFor(const boost::filesystem::path& currentDir) {
    return parentStoppingAtRoot(parentStoppingAtRoot(currentDir)) / "eclipse";
}
