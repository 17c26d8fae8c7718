// The interface of a memory-mapped model, and the checks every model's register switch uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/Types.h"

namespace board {

class Peripheral {
  public:
    Peripheral(std::string name, FaultSink& faults) : name_(std::move(name)), faults_(faults) {}
    virtual ~Peripheral() = default;
    Peripheral(const Peripheral&) = delete;
    Peripheral& operator=(const Peripheral&) = delete;

    const std::string& name() const { return name_; }

    // An access at `offset` from the model's base. A read returns the register's value; an
    // access to no register, or at another width than the register's own, is refused: reported
    // to the sink given at construction (the bus's refusal of the access in flight, which the
    // bus makes a guest error or a debugger's answer), and a read then gives 0.
    virtual std::uint32_t read(std::uint32_t offset, const Access& access) = 0;
    virtual void write(std::uint32_t offset, const Access& access) = 0;
    // Back to the values after a hardware reset.
    virtual void reset() = 0;
    // The register's name at `offset`, empty if there is none (for logs and messages).
    virtual std::string registerName(std::uint32_t offset) const = 0;

  protected:
    // True when the access has the register's width; reports a guest error otherwise. Inline,
    // since every register access asks; the report is out of line.
    bool hasWidth(const Access& access, unsigned width, std::uint32_t offset) {
        return access.width == width || reportWrongWidth(access, width, offset);
    }
    // The refusals are kept out of line (and out of the way): inlined, their messages would give
    // every register access the stack frame of a string concatenation.
    [[gnu::cold, gnu::noinline]] std::uint32_t noRegister(const Access& access) {
        faults_.noRegister(access, "no " + name_ + " register at this address");
        return 0;
    }
    [[gnu::cold, gnu::noinline]] void readOnly(const Access& access, std::uint32_t offset) {
        faults_.guestError(access,
                           "the " + name_ + " " + registerName(offset) + " register is read-only");
    }
    [[gnu::cold, gnu::noinline]] void notModelled(const Access& access, std::string_view what) {
        faults_.guestError(access, std::string(what) + " is not modelled by the board");
    }

    FaultSink& faults() { return faults_; }

  private:
    // Always false, for hasWidth.
    [[gnu::cold, gnu::noinline]] bool reportWrongWidth(const Access& access, unsigned width,
                                                       std::uint32_t offset) {
        faults_.wrongWidth(access, "the " + name_ + " " + registerName(offset) + " register is " +
                                       std::to_string(width) + "-bit");
        return false;
    }

    std::string name_;
    FaultSink& faults_;
};

}  // namespace board
