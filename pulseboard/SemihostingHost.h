// The host's side of semihosting for `pulseboard run --semihosting`: the console (standard
// output, standard error, standard input), the clocks on the board's time, the program's exit,
// and files only inside the folder --semihosting-root names. SYS_SYSTEM, which would run a host
// command, is refused always.
//
// Handles: 1 is standard output and 2 standard error from the start; opening ":tt" gives
// standard input (read modes), output (write modes) or error (append modes), as the convention
// has it, and ":semihosting-features" the extensions (SYS_EXIT_EXTENDED, both console streams).
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "board/run/Semihosting.h"
#include "pulseboard/SemihostingRoot.h"

namespace pulseboard {

// The operation's name ("SYS_WRITE0"), or nothing for a number the convention does not define.
std::optional<std::string> semihostingOperationName(std::uint32_t operation);

class SemihostingHost final : public board::SemihostingHost {
  public:
    struct Console {
        std::ostream& out;
        std::ostream& err;
        std::istream& in;
    };
    // `root`: the folder of the file operations; without one they are refused. `commandLine`:
    // what SYS_GET_CMDLINE answers.
    SemihostingHost(Console console, std::optional<std::filesystem::path> root,
                    std::string commandLine);
    ~SemihostingHost();

    board::SemihostingReply call(std::uint32_t operation, std::uint32_t argument,
                                 board::SemihostingTarget& target) override;

  private:
    enum class Kind : std::uint8_t { In, Out, Err, Features, File };
    struct Handle {
        Kind kind = Kind::File;
        int fd = -1;               // a file's
        std::uint32_t offset = 0;  // the features' read position
    };

    std::uint32_t open(std::uint32_t block, board::SemihostingTarget& target);
    std::uint32_t close(std::uint32_t handle);
    std::uint32_t write(std::uint32_t block, board::SemihostingTarget& target);
    std::uint32_t read(std::uint32_t block, board::SemihostingTarget& target);
    std::uint32_t seek(std::uint32_t block, board::SemihostingTarget& target);
    std::uint32_t length(std::uint32_t handle);
    std::uint32_t isTerminal(std::uint32_t handle);
    std::uint32_t remove(std::uint32_t block, board::SemihostingTarget& target);
    std::uint32_t rename(std::uint32_t block, board::SemihostingTarget& target);
    std::uint32_t commandLine(std::uint32_t block, board::SemihostingTarget& target);
    std::uint32_t readChar();

    // The root, or a refusal naming the operation and the path.
    const SemihostingRoot& root(const char* operation, const std::string& path) const;
    Handle* find(std::uint32_t handle);
    // -1 with errno set to `error`, as the program then reads it with SYS_ERRNO.
    std::uint32_t failure(int error);

    Console console_;
    std::unique_ptr<SemihostingRoot> root_;
    std::string commandLine_;
    std::map<std::uint32_t, Handle> handles_;
    std::uint32_t nextHandle_ = 3;
    int errno_ = 0;
};

}  // namespace pulseboard
