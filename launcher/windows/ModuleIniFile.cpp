#include "ModuleIniFile.h"

namespace ModuleIniFile {

boost::filesystem::path fromModuleFileName(const char* moduleFileName, std::size_t length,
                                           std::size_t capacity) {
    if (length == 0 || length >= capacity) {
        return {};
    }
    boost::filesystem::path iniFile(moduleFileName, moduleFileName + length);
    iniFile.replace_extension("ini");
    return iniFile;
}

}  // namespace ModuleIniFile
