#include "board/run/GuestErrors.h"

#include "board/bus/Bus.h"
#include "board/observe/RamGuard.h"
#include "board/run/Runner.h"

namespace board {
namespace {
// The engine's processor exceptions, by the numbers its interrupt hook reports.
const char* engineExceptionName(std::uint32_t number) {
    switch (number) {
        case 1:
            return "undefined instruction";
        case 2:
            return "supervisor call (SVC)";
        case 3:
            return "prefetch abort";
        case 4:
            return "data abort";
        case 7:
            return "breakpoint instruction (BKPT)";
        case 17:
            return "coprocessor access to a coprocessor that is not present";
        case 18:
            return "invalid state (an interworking branch without the Thumb bit?)";
        case 22:
            return "unaligned access";
        default:
            return "processor exception";
    }
}
}  // namespace

std::string describeEngineException(std::uint32_t number) {
    return std::string(engineExceptionName(number)) + " (engine exception " +
           std::to_string(number) + "); faults are not modelled";
}

GuestErrors::GuestErrors(Emulator& emulator, const InstructionContext& context, const Bus& bus,
                         RamGuard& guard, Range ram, Runner& runner)
    : context_(context), bus_(bus), guard_(guard), runner_(runner) {
    emulator.hookInvalidMemory<&GuestErrors::onInvalidMemory>(*this);
    emulator.hookInvalidInstruction<&GuestErrors::onInvalidInstruction>(*this);
    emulator.hookAccess<&GuestErrors::onRamWrite>(AccessHook::Write, *this, ram.begin, ram.end - 1);
}

void GuestErrors::guestError(const Access& access, const std::string& reason) {
    std::string text = reason + ": " + describe(access);
    const std::string name = bus_.registerName(access.address);
    if (!name.empty()) text += " (" + name + ")";
    runner_.recordError(
        text + " at PC " + hex(access.pc) + ", cycle " + std::to_string(access.cycle), access.pc);
}

void GuestErrors::guestError(const std::string& message) {
    runner_.recordError(
        message + " at PC " + hex(context_.pc) + ", cycle " + std::to_string(runner_.cycles()),
        context_.pc);
}

Access GuestErrors::accessOf(const MemoryEvent& event, bool write) const {
    return Access{event.address, event.size * 8, write, event.value, context_.pc, context_.cycle};
}

bool GuestErrors::onInvalidInstruction() {
    guestError(
        "undefined instruction: the device would raise a usage fault, and faults are not "
        "modelled");
    return false;  // the engine stops
}

bool GuestErrors::onInvalidMemory(const MemoryEvent& event) {
    const bool write = event.type == UC_MEM_WRITE_UNMAPPED || event.type == UC_MEM_WRITE_PROT;
    const Access access = accessOf(event, write);
    switch (event.type) {
        case UC_MEM_WRITE_PROT:
            guestError(access, "flash is not writable by stores");
            break;
        case UC_MEM_FETCH_UNMAPPED:
        case UC_MEM_FETCH_PROT:
            guestError("instruction fetch from " + hex(access.address) + ", where no code can be");
            break;
        default:
            guestError(access, "nothing is mapped at this address");
            break;
    }
    return false;
}

void GuestErrors::onRamWrite(const MemoryEvent& event) {
    if (!guard_.write(event.address, event.size)) {
        guestError(accessOf(event, true), "RAM outside the image's variables and its stack");
    }
}

}  // namespace board
