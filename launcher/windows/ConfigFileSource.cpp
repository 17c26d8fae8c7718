#include "ConfigFileSource.h"

#include <fstream>

std::unique_ptr<std::streambuf> openConfigFile(const std::string& path) {
    // Text mode, so CR-LF line ends come in as line feeds. A folder does not open here.
    auto file = std::make_unique<std::filebuf>();
    if (file->open(path, std::ios::in) == nullptr) {
        return nullptr;
    }
    return file;
}
