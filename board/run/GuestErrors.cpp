#include "board/run/GuestErrors.h"

#include "board/bus/Bus.h"
#include "board/models/DeviceMap.h"
#include "board/observe/RamGuard.h"
#include "board/run/FaultDetection.h"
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

// Runner::onInterrupt asks engineExceptionFault first, so this text serves only numbers that yield
// no fault. An unlisted number such as 5 gives "processor exception (engine exception 5): not
// modelled by the board".
std::string describeEngineException(std::uint32_t number) {
    return std::string(engineExceptionName(number)) + " (engine exception " +
           std::to_string(number) + "): not modelled by the board";
}

GuestErrors::GuestErrors(Emulator& emulator, const InstructionContext& context, const Bus& bus,
                         RamGuard& guard, Range ram, Runner& runner)
    : emulator_(emulator), context_(context), bus_(bus), guard_(guard), runner_(runner) {
    emulator.hookInvalidMemory<&GuestErrors::onInvalidMemory>(*this);
    emulator.hookInvalidInstruction<&GuestErrors::onInvalidInstruction>(*this);
    // The hook's last address is inclusive while ram.end lies one past the RAM, hence the minus
    // one. The hooks are bound to this object, so it must outlive any run of the emulator.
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
    // With no Access to quote, the time is the runner's current count, which may already include
    // the charge for the instruction at context_.pc.
    runner_.recordError(
        message + " at PC " + hex(context_.pc) + ", cycle " + std::to_string(runner_.cycles()),
        context_.pc);
}

Access GuestErrors::accessOf(const MemoryEvent& event, bool write) const {
    // Access holds its width in bits, the event in bytes: a 4-byte store becomes 32. The cycle is
    // the one the code hook noted before charging the instruction.
    return Access{event.address, event.size * 8, write, event.value, context_.pc, context_.cycle};
}

bool GuestErrors::onInvalidInstruction() {
    // After an interworking branch to an even address the engine reports the target as
    // invalid without a code hook for it: the Thumb bit tells the two apart.
    constexpr std::uint32_t kThumb = 1u << 24;
    if ((emulator_.reg(UC_ARM_REG_XPSR) & kThumb) == 0) {
        // The PC comes from the engine because no code hook ran for the target: context_.pc would
        // still name an earlier instruction.
        runner_.raiseFault(invalidState(emulator_.reg(UC_ARM_REG_PC) & ~1u));
    } else {
        runner_.raiseFault(undefinedInstruction(context_.pc));
    }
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
            if (std::optional<Fault> fault = fetchFault(access.address)) {
                runner_.raiseFault(std::move(*fault));
            } else {
                guestError("instruction fetch from " + hex(access.address) + ", " +
                           boardGap(access));
            }
            break;
        default:
            if (std::optional<Fault> fault =
                    dataAccessFault(access.address, event.size, write, access.pc)) {
                runner_.raiseFault(std::move(*fault));
            } else {
                guestError(access, "nothing is mapped at this address, " + boardGap(access));
            }
            break;
    }
    // False leaves the access unserved and stops the engine; Runner::run then finds the pending
    // fault or the recorded error.
    return false;
}

std::string GuestErrors::boardGap(const Access& access) {
    return std::string("where the device has ") + DeviceMap::areaOf(access.address).name +
           " and the board models nothing (a gap of the board, not a fault of the program)";
}

void GuestErrors::onRamWrite(const MemoryEvent& event) {
    if (!guard_.write(event.address, event.size)) {
        // This hook returns nothing to the engine; the recorded error makes the next instruction's
        // code hook stop it.
        guestError(accessOf(event, true), "RAM outside the image's variables and its stack");
    }
}

}  // namespace board
