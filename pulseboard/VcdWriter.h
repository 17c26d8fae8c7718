// A Value Change Dump (the IEEE 1364 format) written as the values change: declare the variables,
// then give each change with its time; the file holds a time stamp only where something changed.
// Times are whole units of the timescale and never go back (a change given for an earlier time
// than the last is written at the last, so the file stays well formed).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pulseboard {

class VcdWriter {
  public:
    // Each change as it is made: the variable's name, its value, the time it was stamped at.
    using Listener =
        std::function<void(const std::string& name, std::uint64_t value, std::uint64_t time)>;

    // Creates the file; an empty path: none, the changes go to the listener only. Throws
    // OutputError when it cannot be made.
    VcdWriter(const std::string& path, std::string timescale);
    ~VcdWriter();
    VcdWriter(const VcdWriter&) = delete;
    VcdWriter& operator=(const VcdWriter&) = delete;

    // Declares a wire of `width` bits in a scope (one level below the top module); only before
    // the first change. Returns its handle for change().
    int declare(const std::string& scope, const std::string& name, unsigned width);
    // The value of a variable from `time` on. The first change ends the definitions and writes
    // the initial values ($dumpvars) of every variable: 0 until changed.
    void change(int variable, std::uint64_t value, std::uint64_t time);
    // Writes a last time stamp, so that a viewer shows the last values up to `time`, and flushes.
    // Throws OutputError when the file could not be written.
    void finish(std::uint64_t time);

    std::uint64_t changes() const { return changes_; }
    void setListener(Listener listener) { listener_ = std::move(listener); }

  private:
    struct Variable {
        std::string scope, name, code;
        unsigned width;
        std::uint64_t value;
    };
    void writeHeader();
    void writeValue(const Variable& variable);
    void stamp(std::uint64_t time);

    std::string path_;
    std::string timescale_;
    std::FILE* file_ = nullptr;
    std::vector<Variable> variables_;
    bool started_ = false;
    std::uint64_t time_ = 0;
    std::uint64_t changes_ = 0;
    Listener listener_;
};

}  // namespace pulseboard
