/*
 * Handles accesses to four system control registers and keeps the settings they store. Reads and
 * writes pass the same gate: an offset that registerName() can't name goes to noRegister(), a
 * width other than 32 bits is turned away, and only then does a switch pick the register. The
 * write helpers look for settings the model can't honour before they store anything, so a refused
 * write leaves the old values whole.
 */
#include "board/models/SystemConfig.h"

namespace board {

void SystemConfig::reset() {
    // The reset requester stays connected, since it is wiring and not register state.
    actlr_ = 0;
    priGroup_ = 0;
    scr_ = 0;
    ccr_ = kCcrReset;
}

// The empty string means "no register" to read() and write(), so a new register needs a name here
// as well as its cases there.
std::string SystemConfig::registerName(std::uint32_t offset) const {
    switch (offset) {
        case kActlr:
            return "ACTLR";
        case kAircr:
            return "AIRCR";
        case kScr:
            return "SCR";
        case kCcr:
            return "CCR";
        default:
            return "";
    }
}

std::uint32_t SystemConfig::read(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    switch (offset) {
        case kActlr:
            return actlr_;
        case kAircr:
            // With priority group 5 this reads 0xFA050500. The upper half is not the key, so
            // writing the value back unchanged is ignored.
            return kVectKeyStat | (priGroup_ << kPriGroupShift);
        case kScr:
            return scr_;
        // Only kCcr arrives here after the name check. A register that is named but has no case of
        // its own would read as CCR.
        default:
            return ccr_;
    }
}

void SystemConfig::write(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 32, offset)) return;
    switch (offset) {
        case kActlr:
            writeActlr(access);
            return;
        case kAircr:
            writeAircr(access);
            return;
        case kScr:
            writeScr(access);
            return;
        default:
            writeCcr(access);
            return;
    }
}

void SystemConfig::writeActlr(const Access& access) {
    if ((access.value & kDisFpca) != 0) {
        notModelled(access, "ACTLR.DISFPCA (the engine keeps CONTROL.FPCA itself)");
        return;
    }
    actlr_ = access.value & (kDisMCycInt | kDisDefWBuf | kDisFold | kDisOoFp);
}

void SystemConfig::writeAircr(const Access& access) {
    if ((access.value & kKeyMask) != kVectKey) return;  // without the key the device ignores it
    const bool resets = (access.value & (kSysResetReq | kVectReset)) != 0;
    if (resets && !resetRequester_) {
        notModelled(access, "AIRCR.SYSRESETREQ and VECTRESET without a reset to request");
        return;
    }
    if ((access.value & kVectClrActive) != 0) {
        notModelled(access, "AIRCR.VECTCLRACTIVE");
        return;
    }
    // For 0x05FA0304 this stores group 3, then bit 2 asks for a system reset.
    priGroup_ = (access.value & kPriGroupMask) >> kPriGroupShift;
    // Last: a reset may reset this model too. SYSRESETREQ takes the whole system, the core with it.
    if ((access.value & kSysResetReq) != 0) {
        resetRequester_(ResetCause::SystemResetRequest, access);
    } else if ((access.value & kVectReset) != 0) {
        resetRequester_(ResetCause::VectorReset, access);
    }
}

void SystemConfig::writeScr(const Access& access) {
    scr_ = access.value & (kSleepOnExit | kSleepDeep | kSevOnPend);
}

void SystemConfig::writeCcr(const Access& access) {
    if ((access.value & kStkAlign) == 0) {
        notModelled(access, "CCR.STKALIGN cleared (frames aligned to 4 bytes)");
        return;
    }
    if ((access.value & kBfhfnmIgn) != 0) {
        notModelled(access, "CCR.BFHFNMIGN (bus faults ignored at priority -1 and -2)");
        return;
    }
    ccr_ = access.value & (kStkAlign | kUserSetMPend | kNonBaseThrdEna | kUnalignTrp | kDiv0Trp);
}

}  // namespace board
