// A check of who writes the image's variables: a table gives, for each variable (or a part of
// one), the functions whose code may write it, and the guard refuses every other RAM write into
// the image's data sections that a program instruction makes. Set on the board as its RAM write
// observer, a refusal stops the run with a guest error that names the variable, the writer and
// the PC. Writes by the host (a debugger's) are not the program's, and the board does not report
// them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/Board.h"
#include "elfimage/elf_image.hpp"

namespace onboard {

// Writers of one variable, or of its elements [firstElement, endElement) when it is an array
// (endElement 0: to its end).
struct WrittenBy {
    std::string variable;
    std::vector<std::string> functions;  // empty: no code of the program writes it
    std::uint32_t firstElement = 0;
    std::uint32_t endElement = 0;
    std::uint32_t elementSize = 1;
};

struct WriterTable {
    std::vector<std::string> writeAll;  // may write anything in the data sections
    std::vector<WrittenBy> variables;
};

class WriterGuard final : public board::RamWriteObserver {
  public:
    // Finds the variables and functions by name in the image; throws std::runtime_error for a
    // name the image lacks, so a table cannot go stale quietly.
    WriterGuard(const board::Board& board, const WriterTable& table);

    std::optional<std::string> onRamWrite(const board::RamWrite& write) override;

    // The name under which writes by the table's writeAll functions are counted.
    static constexpr const char* kDataSections = "the data sections";

    // Writes seen into a part of the table ("o", "i[0]"), by one function or by any.
    std::uint64_t writes(const std::string& part, const std::string& function) const;
    std::uint64_t writes(const std::string& part) const;

  private:
    struct Function {
        std::string name;
        std::uint32_t begin = 0, end = 0;
    };
    struct Part {
        std::string name;  // "o", or "i[0]" for elements
        std::uint32_t begin = 0, end = 0;
        std::vector<std::string> writers;
    };

    const Function* functionAt(std::uint32_t pc) const;
    const Part* partAt(std::uint32_t address) const;
    static bool allowed(const std::vector<std::string>& writers, const std::string& function);

    std::vector<board::Range> data_;
    board::Range stack_;
    std::vector<Function> functions_;
    std::vector<Part> parts_;
    std::vector<std::string> writeAll_;
    std::map<std::pair<std::string, std::string>, std::uint64_t> writes_;
};

}  // namespace onboard
