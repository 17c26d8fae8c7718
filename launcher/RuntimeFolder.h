#pragma once

#include <boost/filesystem/path.hpp>

// The runtime folder: "eclipse" in the folder two levels above the current directory, derived
// from the path alone. Going up stops at the root, as `cd ../..` does, so /, /a and /a/b all
// give /eclipse, and on Windows C:\ and C:\a give C:\eclipse.
boost::filesystem::path runtimeFolderFor(const boost::filesystem::path& currentDir);
