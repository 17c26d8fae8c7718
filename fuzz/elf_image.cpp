// The board's image loader on any file: read as the ELF of a program, checked, and put into the
// board's memory. A file that is no image the board can run is refused with a BoardError.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "board/Board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("elf_image_fuzz_" + std::to_string(getpid()));
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file) std::abort();
    }
    try {
        board::Board loaded(path);
    } catch (const board::BoardError&) {
    }
    return 0;
}
