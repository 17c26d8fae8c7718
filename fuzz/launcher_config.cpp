// The launcher's configuration reader and the option record it builds: the input is the
// configuration file. Read with path quoting off and on, the record keeps the launcher's own
// arguments last, all of them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramOptions.h"

namespace {

const std::filesystem::path& configPath() {
    static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                              ("launcher_config_fuzz_" + std::to_string(getpid()));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(configPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file) std::abort();
    }
    const std::vector<std::string> ownArguments = {"-open", "document one.qb"};
    for (const bool quotePaths : {false, true}) {
        const ProgramOptions options(configPath().string(), "quillboard", "/home/user/work",
                                     "/opt/quillboard/runtime", quotePaths, ownArguments);
        const std::vector<std::string>& arguments = options.GetVMArgs();
        if (options.GetAdditionalArgCount() != ownArguments.size() ||
            arguments.size() < ownArguments.size() ||
            !std::equal(ownArguments.begin(), ownArguments.end(),
                        arguments.end() - static_cast<std::ptrdiff_t>(ownArguments.size())))
            std::abort();
    }
    return 0;
}
