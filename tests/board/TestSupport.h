// Helpers shared by the board's tests: paths of the test programs, and recording stand-ins for
// the sinks a model reports to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "board/Board.h"

namespace board::testing {

inline std::string program(const std::string& name) {
    return std::string(BOARD_TEST_PROGRAMS) + "/" + name + ".elf";
}

// A word of the board's memory or registers as a debugger reads and writes it.
inline std::uint32_t word(Board& board, std::uint32_t address) {
    const std::vector<std::uint8_t> bytes = board.readMemory(address, 4);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}
inline void setWord(Board& board, std::uint32_t address, std::uint32_t value) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    board.writeMemory(address, bytes);
}

// A board's options with the access log on, for tests that read it.
inline BoardOptions logged() {
    BoardOptions options;
    options.logAccesses = true;
    return options;
}

// Records guest errors instead of stopping anything.
class RecordingFaults final : public FaultSink {
  public:
    void guestError(const Access& access, const std::string& reason) override {
        errors.push_back(reason + ": " + describe(access));
    }
    void guestError(const std::string& message) override { errors.push_back(message); }
    std::vector<std::string> errors;
};

// Keeps the last level of every interrupt line.
class RecordingIrqs final : public IrqSink {
  public:
    void setIrqLevel(unsigned irq, bool level) override { levels[irq] = level; }
    bool level(unsigned irq) const {
        auto where = levels.find(irq);
        return where != levels.end() && where->second;
    }
    std::map<unsigned, bool> levels;
};

// A guest access as a model receives it.
inline Access guestRead(std::uint32_t address, unsigned width, Cycles cycle = 0) {
    return Access{address, width, false, 0, 0x100, cycle};
}
inline Access guestWrite(std::uint32_t address, unsigned width, std::uint32_t value,
                         Cycles cycle = 0) {
    return Access{address, width, true, value, 0x100, cycle};
}

// An access a model must refuse, and the start of the reason it must give.
struct RefusedAccess {
    Access access;
    const char* reason;
};

// Hands each access to the model (at its offset from base) and expects exactly one guest error
// that starts with the case's reason.
inline void expectRefused(Peripheral& model, std::uint32_t base, RecordingFaults& faults,
                          std::initializer_list<RefusedAccess> cases) {
    for (const RefusedAccess& c : cases) {
        faults.errors.clear();
        const std::uint32_t offset = c.access.address - base;
        if (c.access.write) {
            model.write(offset, c.access);
        } else {
            model.read(offset, c.access);
        }
        ASSERT_EQ(faults.errors.size(), 1u) << c.reason;
        EXPECT_EQ(faults.errors[0].rfind(c.reason, 0), 0u) << faults.errors[0];
    }
}

// The address of a label in a program's symbol table.
inline std::uint32_t label(const Board& board, const std::string& name) {
    return board.image().symbol(name).address & ~1u;
}

// Goes on from a breakpoint the board stopped at, as a debugger does, keeping it in place.
inline void stepOver(Board& board, std::uint32_t breakpoint) {
    board.removeBreakpoint(breakpoint);
    board.step();
    board.addBreakpoint(breakpoint);
}

// Runs a test program's `selector` case from reset.
inline void select(Board& board, std::uint32_t selector) {
    board.write<std::uint32_t>("selector", selector);
}

}  // namespace board::testing
