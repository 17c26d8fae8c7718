#include "pulseboard/VcdWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "pulseboard/RunReport.h"

namespace pulseboard {
namespace {

// Identifier codes are printable ASCII from '!' to '~', as short as the count allows.
std::string codeFor(std::size_t index) {
    constexpr char kFirst = '!';
    constexpr std::size_t kDigits = '~' - '!' + 1;
    std::string code;
    do {
        code += static_cast<char>(kFirst + index % kDigits);
        index /= kDigits;
    } while (index != 0);
    return code;
}

}  // namespace

VcdWriter::VcdWriter(const std::string& path, std::string timescale)
    : path_(path),
      timescale_(std::move(timescale)),
      file_(path.empty() ? nullptr : std::fopen(path.c_str(), "w")) {
    if (!path.empty() && file_ == nullptr) {
        throw OutputError("--vcd: cannot create '" + path + "': " + std::strerror(errno));
    }
}

VcdWriter::~VcdWriter() {
    if (file_ != nullptr) (void)std::fclose(file_);  // finish() reports write errors
}

int VcdWriter::declare(const std::string& scope, const std::string& name, unsigned width) {
    if (started_) throw std::logic_error("a VCD variable declared after the first change");
    variables_.push_back({scope, name, codeFor(variables_.size()), width, 0});
    return static_cast<int>(variables_.size() - 1);
}

void VcdWriter::writeHeader() {
    if (file_ == nullptr) return;
    std::fprintf(file_, "$date\n  simulated\n$end\n$version\n  pulseboard\n$end\n");
    std::fprintf(file_, "$timescale %s $end\n$scope module board $end\n", timescale_.c_str());
    // Variables grouped by scope, in the order their scopes were first named.
    std::vector<std::string> scopes;
    for (const Variable& variable : variables_) {
        if (std::find(scopes.begin(), scopes.end(), variable.scope) == scopes.end()) {
            scopes.push_back(variable.scope);
        }
    }
    for (const std::string& scope : scopes) {
        std::fprintf(file_, "$scope module %s $end\n", scope.c_str());
        for (const Variable& variable : variables_) {
            if (variable.scope != scope) continue;
            std::fprintf(file_, "$var wire %u %s %s $end\n", variable.width, variable.code.c_str(),
                         variable.name.c_str());
        }
        std::fprintf(file_, "$upscope $end\n");
    }
    std::fprintf(file_, "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (const Variable& variable : variables_) writeValue(variable);
    std::fprintf(file_, "$end\n");
}

void VcdWriter::writeValue(const Variable& variable) {
    if (file_ == nullptr) return;
    if (variable.width == 1) {
        std::fprintf(file_, "%c%s\n", variable.value != 0 ? '1' : '0', variable.code.c_str());
        return;
    }
    char bits[65];
    unsigned length = 0;
    for (unsigned bit = variable.width; bit-- > 0;) {
        const bool set = (variable.value >> bit) & 1u;
        if (set || length > 0 || bit == 0) bits[length++] = set ? '1' : '0';  // no leading zeros
    }
    bits[length] = '\0';
    std::fprintf(file_, "b%s %s\n", bits, variable.code.c_str());
}

void VcdWriter::stamp(std::uint64_t time) {
    if (time <= time_) return;
    time_ = time;
    if (file_ != nullptr) std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(time));
}

void VcdWriter::change(int handle, std::uint64_t value, std::uint64_t time) {
    if (!started_) {
        started_ = true;
        writeHeader();
    }
    Variable& variable = variables_.at(static_cast<std::size_t>(handle));
    if (variable.value == value) return;
    variable.value = value;
    stamp(time);
    writeValue(variable);
    ++changes_;
    if (listener_) listener_(variable.name, value, time_);
}

void VcdWriter::finish(std::uint64_t time) {
    if (!started_) {
        started_ = true;
        writeHeader();
    }
    stamp(time);
    if (file_ == nullptr) return;
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
        throw OutputError("--vcd: writing '" + path_ + "' failed: " + std::strerror(errno));
    }
}

}  // namespace pulseboard
