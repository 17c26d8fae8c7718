#include "board/run/EngineReports.h"

#include "board/bus/RamGuard.h"
#include "board/engine/EngineException.h"
#include "board/models/DeviceMap.h"
#include "board/run/FaultDetection.h"
#include "board/run/StopLatch.h"

namespace board {

std::string describeEngineException(std::uint32_t number) {
    return std::string(engineExceptionName(number)) + " (engine exception " +
           std::to_string(number) + "): not modelled by the board";
}

EngineReports::EngineReports(Emulator& emulator, const InstructionContext& context, RamGuard& guard,
                             Range ram, StopLatch& latch)
    : emulator_(emulator), context_(context), guard_(guard), latch_(latch) {
    emulator.hookInvalidMemory<&EngineReports::onInvalidMemory>(*this);
    emulator.hookInvalidInstruction<&EngineReports::onInvalidInstruction>(*this);
    emulator.hookAccess<&EngineReports::onRamWrite>(AccessHook::Write, *this, ram.begin,
                                                    ram.end - 1);
}

Access EngineReports::accessOf(const MemoryEvent& event, bool write) const {
    return Access{event.address, event.size * 8, write, event.value, context_.pc, context_.cycle};
}

bool EngineReports::onInvalidInstruction() {
    // After an interworking branch to an even address the engine reports the target as
    // invalid without a code hook for it: the Thumb bit tells the two apart.
    constexpr std::uint32_t kThumb = 1u << 24;
    if ((emulator_.reg(UC_ARM_REG_XPSR) & kThumb) == 0) {
        latch_.raiseFault(invalidState(emulator_.reg(UC_ARM_REG_PC) & ~1u));
    } else {
        latch_.raiseFault(undefinedInstruction(context_.pc));
    }
    return false;  // the engine stops
}

bool EngineReports::onInvalidMemory(const MemoryEvent& event) {
    const bool write = event.type == UC_MEM_WRITE_UNMAPPED || event.type == UC_MEM_WRITE_PROT;
    const Access access = accessOf(event, write);
    switch (event.type) {
        case UC_MEM_WRITE_PROT:
            latch_.guestError(access, "flash is not writable by stores");
            break;
        case UC_MEM_FETCH_UNMAPPED:
        case UC_MEM_FETCH_PROT:
            if (std::optional<Fault> fault = fetchFault(access.address)) {
                latch_.raiseFault(std::move(*fault));
            } else {
                latch_.guestError("instruction fetch from " + hex(access.address) + ", " +
                                  boardGap(access));
            }
            break;
        default:
            if (std::optional<Fault> fault =
                    dataAccessFault(access.address, event.size, write, access.pc)) {
                latch_.raiseFault(std::move(*fault));
            } else {
                latch_.guestError(access, "nothing is mapped at this address, " + boardGap(access));
            }
            break;
    }
    return false;
}

std::string EngineReports::boardGap(const Access& access) {
    return std::string("where the device has ") + DeviceMap::areaOf(access.address).name +
           " and the board models nothing (a gap of the board, not a fault of the program)";
}

void EngineReports::onRamWrite(const MemoryEvent& event) {
    if (!guard_.write(event.address, event.size)) {
        latch_.guestError(accessOf(event, true), "RAM outside the image's variables and its stack");
    }
}

}  // namespace board
