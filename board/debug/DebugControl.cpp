#include "board/debug/DebugControl.h"

#include "board/engine/Emulator.h"

namespace board {
namespace {
// DCRSR's REGSEL values.
constexpr unsigned kSelLastGeneral = 12;  // R0-R12
constexpr unsigned kSelSp = 13, kSelLr = 14, kSelReturnAddress = 15, kSelXpsr = 16;
constexpr unsigned kSelMsp = 17, kSelPsp = 18, kSelSpecial = 20, kSelFpscr = 33;
constexpr unsigned kSelS0 = 64, kSelS31 = 95;
// The packed special registers of REGSEL 20: CONTROL, FAULTMASK, BASEPRI, PRIMASK, from the top.
constexpr std::array<int, 4> kPacked = {UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI,
                                        UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};
constexpr std::uint32_t kDhcsrControlBits = DebugControl::kCDebugEn | DebugControl::kCHalt |
                                            DebugControl::kCStep | DebugControl::kCMaskInts |
                                            DebugControl::kCSnapStall;
constexpr std::uint32_t kDemcrStored = DebugControl::kTrcEna | DebugControl::kMonReq |
                                       DebugControl::kVcFaults | DebugControl::kVcCoreReset;

// The engine's register for a REGSEL that names one register, if it does.
std::optional<int> engineRegister(unsigned selector) {
    // The arithmetic relies on the engine numbering R0 to R12, and S0 to S31 below, consecutively:
    // REGSEL 70 gives S0 + 6, which is S6.
    if (selector <= kSelLastGeneral) return UC_ARM_REG_R0 + static_cast<int>(selector);
    if (selector >= kSelS0 && selector <= kSelS31) {
        return UC_ARM_REG_S0 + static_cast<int>(selector - kSelS0);
    }
    switch (selector) {
        case kSelSp:
            return UC_ARM_REG_SP;
        case kSelLr:
            return UC_ARM_REG_LR;
        case kSelReturnAddress:
            return UC_ARM_REG_PC;
        case kSelXpsr:
            return UC_ARM_REG_XPSR;
        case kSelMsp:
            return UC_ARM_REG_MSP;
        case kSelPsp:
            return UC_ARM_REG_PSP;
        case kSelFpscr:
            return UC_ARM_REG_FPSCR;
        default:
            // REGSEL 20 would land here too, since it packs four registers; both callers handle it
            // before asking.
            return std::nullopt;
    }
}
}  // namespace

DebugControl::DebugControl(FaultSink& faults, Emulator& emulator,
                           std::function<std::uint64_t()> retired)
    : Peripheral("debug", faults), emulator_(emulator), retired_(std::move(retired)) {}

void DebugControl::reset() {
    control_ = 0;
    halted_ = registerReady_ = false;
    resetSeen_ = true;
    retiredAtRead_ = retired_();
    dcrdr_ = demcr_ = dfsr_ = 0;
}

std::string DebugControl::registerName(std::uint32_t offset) const {
    switch (offset) {
        case kDfsr:
            return "DFSR";
        case kDhcsr:
            return "DHCSR";
        case kDcrsr:
            return "DCRSR";
        case kDcrdr:
            return "DCRDR";
        case kDemcr:
            return "DEMCR";
        default:
            return "";
    }
}

std::uint32_t DebugControl::status() const {
    std::uint32_t value = control_;
    if (registerReady_) value |= kSRegRdy;
    if (halted_) value |= kSHalt;
    if (retired_() != retiredAtRead_) value |= kSRetireSt;
    if (resetSeen_) value |= kSResetSt;
    if (lockedUp_ && lockedUp_()) value |= kSLockup;
    return value;
}

std::uint32_t DebugControl::takeStatus() {
    const std::uint32_t value = status();
    resetSeen_ = false;  // both are "since the last read"
    retiredAtRead_ = retired_();
    return value;
}

std::uint32_t DebugControl::read(std::uint32_t offset, const Access& access) {
    // The name doubles as the test that a register exists. An offset named there but given no case
    // in the switch would be read as DEMCR, the default.
    if (registerName(offset).empty()) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    switch (offset) {
        case kDfsr:
            return dfsr_;
        case kDhcsr:
            return access.fromGuest() ? takeStatus() : status();
        case kDcrsr:  // write-only
            faults().guestError(access, "DCRSR is write-only");
            return 0;
        case kDcrdr:
            return dcrdr_;
        default:
            return demcr_;
    }
}

void DebugControl::write(std::uint32_t offset, const Access& access) {
    if (registerName(offset).empty()) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 32, offset)) return;
    switch (offset) {
        case kDfsr:  // write one to clear
            dfsr_ &= ~access.value;
            return;
        case kDhcsr:
            writeDhcsr(access);
            return;
        case kDcrsr:
            transfer(access);
            return;
        case kDcrdr:
            dcrdr_ = access.value;
            return;
        default:
            writeDemcr(access);
            return;
    }
}

// Works out the request by comparing the written bits with halted_. For a debugger, 0xA05F0003 on
// a running core is a halt; once halted, 0xA05F0005 is a step and 0xA05F0001 a resume. Writing
// C_HALT again while halted, or C_STEP without C_HALT while running, only stores the bits.
void DebugControl::writeDhcsr(const Access& access) {
    if ((access.value & kKeyMask) != kDebugKey) return;  // the device ignores it without the key
    std::uint32_t next = access.value & kDhcsrControlBits;
    if (access.fromGuest()) next = (next & ~kCDebugEn) | (control_ & kCDebugEn);
    // Clearing C_DEBUGEN while halted also clears C_HALT and C_STEP here, which is what makes it a
    // resume below.
    if ((next & kCDebugEn) == 0) next = 0;  // the other bits act only with halting debug
    const bool haltBit = (next & kCHalt) != 0;
    const bool halt = haltBit && !halted_;
    const bool step = halted_ && !haltBit && (next & kCStep) != 0;
    const bool resume = halted_ && !haltBit && !step;
    // The refusal comes before control_ changes, so a refused write leaves DHCSR as it was.
    if ((halt || step) && haltControl_ == nullptr) {
        notModelled(access, "halting or stepping the core through DHCSR");
        return;
    }
    // Stored before the call so that a HaltControl that enters debug state at once sets C_HALT on
    // top of the new bits; storing afterwards would overwrite it, and debugEnabled() would still
    // give the old answer during the call.
    control_ = next;
    if (haltControl_ == nullptr) return;
    if (halt || step) {
        haltControl_->haltRequested(step);
    } else if (resume) {
        haltControl_->resumeRequested();
    }
}

void DebugControl::enterDebugState(std::uint32_t dfsrBits) {
    halted_ = true;
    control_ |= kCHalt;
    dfsr_ |= dfsrBits & kDfsrBits;
}

void DebugControl::transfer(const Access& access) {
    if (access.fromGuest()) {
        notModelled(access, "a register transfer outside debug state");
        return;
    }
    const unsigned selector = access.value & kRegSelMask;
    // Cleared first, so an unknown REGSEL leaves S_REGRDY at 0. Bit 16 gives the direction:
    // 0x0001000F writes DCRDR to the PC, so DCRDR must be filled beforehand, while 0x0000000F
    // reads the PC into DCRDR.
    registerReady_ = false;
    if ((access.value & kRegWnR) != 0) {
        if (!writeCoreRegister(selector, dcrdr_)) {
            faults().guestError(access, "no core register has REGSEL " + std::to_string(selector));
            return;
        }
    } else {
        const std::optional<std::uint32_t> value = readCoreRegister(selector);
        if (!value) {
            faults().guestError(access, "no core register has REGSEL " + std::to_string(selector));
            return;
        }
        dcrdr_ = *value;
    }
    registerReady_ = true;
}

std::optional<std::uint32_t> DebugControl::readCoreRegister(unsigned selector) const {
    if (selector == kSelSpecial) {
        std::array<std::uint32_t, kPacked.size()> values{};
        emulator_.readRegs(kPacked, values);
        std::uint32_t packed = 0;
        for (std::size_t byte = 0; byte < values.size(); ++byte) {
            // PRIMASK 1, BASEPRI 0x40, FAULTMASK 0 and CONTROL 2 pack to 0x02004001.
            packed |= (values[byte] & 0xFFu) << (8 * byte);
        }
        return packed;
    }
    const std::optional<int> id = engineRegister(selector);
    if (!id) return std::nullopt;
    return emulator_.reg(*id);
}

bool DebugControl::writeCoreRegister(unsigned selector, std::uint32_t value) {
    if (selector == kSelSpecial) {
        std::array<std::uint32_t, kPacked.size()> values{};
        for (std::size_t byte = 0; byte < values.size(); ++byte) {
            // The value replaces all four registers, so changing one means reading the packed word
            // first and keeping the other bytes.
            values[byte] = (value >> (8 * byte)) & 0xFFu;
        }
        emulator_.writeRegs(kPacked, values);
        return true;
    }
    const std::optional<int> id = engineRegister(selector);
    if (!id) return false;
    // The core runs Thumb code only; the engine takes bit 0 of the PC as the state.
    emulator_.setReg(*id, selector == kSelReturnAddress ? (value | 1u) : value);
    return true;
}

void DebugControl::writeDemcr(const Access& access) {
    // One monitor bit refuses the whole write, so TRCENA and the vector catch bits in it are
    // dropped as well.
    if ((access.value & (kMonEn | kMonPend | kMonStep)) != 0) {
        notModelled(access, "the debug monitor (DEMCR.MON_EN, MON_PEND, MON_STEP)");
        return;
    }
    // Comparing before and after keeps the listener quiet when TRCENA is rewritten unchanged. It
    // gets the cycle of the access, so a counter can settle its value up to that point.
    const bool traceBefore = traceEnabled();
    demcr_ = access.value & kDemcrStored;
    if (traceEnabled() != traceBefore && traceListener_) {
        traceListener_(traceEnabled(), access.cycle);
    }
}

}  // namespace board
