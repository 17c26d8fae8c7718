// The option parser of `pulseboard run` and of `pulseboard --gdb`: the input is the argument
// list, its arguments separated by NUL bytes; a first byte of 0x01 selects --gdb's options. A
// list it cannot take is refused with a UsageError, whose message says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pulseboard/RunOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool gdb = size > 0 && data[0] == 0x01;
    const std::string text(reinterpret_cast<const char*>(data) + (gdb ? 1 : 0),
                           size - (gdb ? 1 : 0));
    // args[0] is the word "run", or for --gdb the port, which the caller checks.
    std::vector<std::string> args = {gdb ? "3333" : "run"};
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        args.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    try {
        if (gdb) {
            pulseboard::parseGdbOptions(argc, argv.data());
        } else {
            pulseboard::parseRunOptions(argc, argv.data());
        }
    } catch (const pulseboard::UsageError&) {
    }
    return 0;
}
