#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>

namespace ModuleIniFile {

// The configuration file that belongs to the launcher's own executable: `moduleFileName` with the
// extension of its last component replaced by ".ini" (launcher.beta.exe gives launcher.beta.ini).
// `length` is what GetModuleFileNameA returned for a buffer of `capacity` characters. A result of
// 0 (the call failed) or `capacity` (the path was cut to fit) gives an empty path instead, because
// a cut path can name another file; the launcher then reads no configuration file.
boost::filesystem::path fromModuleFileName(const char* moduleFileName, std::size_t length,
                                           std::size_t capacity);

}  // namespace ModuleIniFile
