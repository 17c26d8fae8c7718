#pragma once

#include <string>
#include <vector>

namespace LauncherUtil {

// Copies argv[firstIndex] .. argv[argc - 1] into a list, unchanged and in order; an empty list
// when firstIndex is not below argc. With the debug switch on it traces the arguments to standard
// output on one line that it leaves open and unflushed. Entries below argc must not be null.
std::vector<std::string> getAdditionalArgs(int argc, char** argv, int firstIndex);

}  // namespace LauncherUtil
