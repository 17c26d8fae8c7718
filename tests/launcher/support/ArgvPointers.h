#pragma once

#include <string>
#include <vector>

namespace qbtest {

// An argv-style array for the given strings, ending in a null pointer. It points into the
// strings, so they must outlive it and stay unchanged.
inline std::vector<char*> argvPointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace qbtest
