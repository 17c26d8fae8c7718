/*
 * Turns guest accesses to the system control registers into calls on the exception unit and the
 * NVIC, keeping no register state of its own. ICSR and SHCSR are assembled afresh at each read
 * from the active and pending exceptions. Reads and writes follow the same path: CFSR first,
 * because it alone accepts narrow accesses, then a check that the offset has a name, then a check
 * for 32 bits, then a switch. Writes change pending, enable, status or vector base state but enter
 * no handler; priorities and masks are weighed in ExceptionUnit::ready().
 */
#include "board/core/ExceptionRegisters.h"

#include "board/core/Exceptions.h"
#include "board/models/Nvic.h"

namespace board {
namespace {
using Unit = ExceptionUnit;

// SHCSR's active and pended bits, by the exception they show.
struct ShcsrBit {
    std::uint32_t bit;
    unsigned exception;
};
// Serves both ways: shcsr() builds the active bits from it, and writeShcsr() derives from it the
// mask of bits a write must leave as they are.
constexpr std::array<ShcsrBit, 7> kActiveBits = {{
    {1u << 0, Unit::kMemManage},
    {1u << 1, Unit::kBusFault},
    {1u << 3, Unit::kUsageFault},
    {1u << 7, Unit::kSvCall},
    {1u << 8, Unit::kDebugMonitor},
    {1u << 10, Unit::kPendSv},
    {1u << 11, Unit::kSysTick},
}};
constexpr std::array<ShcsrBit, 4> kPendedBits = {{
    {1u << 12, Unit::kUsageFault},
    {1u << 13, Unit::kMemManage},
    {1u << 14, Unit::kBusFault},
    {1u << 15, Unit::kSvCall},
}};
}  // namespace

// An empty result also means "no register here": read() and write() reject such offsets, so a new
// register needs a name here before its switch case can be reached.
std::string ExceptionRegisters::registerName(std::uint32_t offset) const {
    switch (offset) {
        case kIcsr:
            return "ICSR";
        case kVtor:
            return "VTOR";
        case kShcsr:
            return "SHCSR";
        case kCfsr:
            return "CFSR";
        case kCfsr + 1:
            return "BFSR";
        case kCfsr + 2:
            return "UFSR";
        case kHfsr:
            return "HFSR";
        case kMmfar:
            return "MMFAR";
        case kBfar:
            return "BFAR";
        case kAfsr:
            return "AFSR";
        case kStir:
            return "STIR";
        default:
            return "";
    }
}

std::uint32_t ExceptionRegisters::icsr() const {
    std::uint32_t value = 0;
    if (const auto now = unit_.current()) {
        value |= now->exception & kVectActiveMask;
        if (unit_.activeExceptions().size() == 1) value |= kRetToBase;
    }
    // Disabled exceptions don't count here but do in ISRPENDING, so a pending, disabled IRQ can
    // set that bit while this field stays 0. With SysTick (15) running alone and only PendSV (14)
    // pending, the result is 0x1000E80F.
    if (const auto next = unit_.mostUrgentPending()) value |= *next << kVectPendingShift;
    if (nvic_.pending() != 0) value |= kIsrPending;
    if (unit_.isPending(Unit::kSysTick)) value |= kPendStSet;
    if (unit_.isPending(Unit::kPendSv)) value |= kPendSvSet;
    if (unit_.isPending(Unit::kNmi)) value |= kNmiPendSet;
    return value;
}

std::uint32_t ExceptionRegisters::shcsr() const {
    std::uint32_t value = unit_.faultEnables();
    for (const ShcsrBit& b : kActiveBits) {
        if (unit_.isActive(b.exception)) value |= b.bit;
    }
    for (const ShcsrBit& b : kPendedBits) {
        if (unit_.isPending(b.exception)) value |= b.bit;
    }
    return value;
}

std::uint32_t ExceptionRegisters::cfsrLane(std::uint32_t offset, unsigned width) {
    // Shifting a 32-bit one by 32 is undefined, hence the separate case for a full word. A
    // halfword at kCfsr + 2 gives 0xFFFF << 16 = 0xFFFF0000.
    const std::uint32_t bits = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    return bits << (8 * (offset - kCfsr));
}

std::uint32_t ExceptionRegisters::read(std::uint32_t offset, const Access& access) {
    if (offset >= kCfsr && offset < kCfsr + 4) {
        // MMFSR, BFSR and UFSR may be read on their own.
        if (offset % (access.width / 8) != 0) return noRegister(access);
        const std::uint32_t lane = cfsrLane(offset, access.width);
        return (unit_.faultStatus().cfsr & lane) >> (8 * (offset - kCfsr));
    }
    if (registerName(offset).empty()) return noRegister(access);
    if (!hasWidth(access, 32, offset)) return 0;
    switch (offset) {
        case kIcsr:
            return icsr();
        case kVtor:
            return unit_.vectorTable();
        case kShcsr:
            return shcsr();
        case kHfsr:
            return unit_.faultStatus().hfsr;
        case kMmfar:
            return unit_.faultStatus().mmfar;
        case kBfar:
            return unit_.faultStatus().bfar;
        case kAfsr:
            return 0;
        default:
            faults().guestError(access, "the system control STIR register is write-only");
            return 0;
    }
}

void ExceptionRegisters::write(std::uint32_t offset, const Access& access) {
    if (offset >= kCfsr && offset < kCfsr + 4) {
        if (offset % (access.width / 8) != 0) {
            noRegister(access);
            return;
        }
        // Write-one-to-clear: a one clears the status bit, a zero leaves it.
        const std::uint32_t ones =
            (access.value << (8 * (offset - kCfsr))) & cfsrLane(offset, access.width);
        unit_.faultStatus().cfsr &= ~ones;
        return;
    }
    if (registerName(offset).empty()) {
        noRegister(access);
        return;
    }
    if (!hasWidth(access, 32, offset)) return;
    FaultStatus& status = unit_.faultStatus();
    switch (offset) {
        case kIcsr:
            writeIcsr(access.value);
            return;
        case kVtor:
            unit_.setVectorTable(access.value & kVtorMask);
            return;
        case kShcsr:
            writeShcsr(access);
            return;
        case kHfsr:
            status.hfsr &= ~(access.value & FaultStatus::kHfsrImplemented);  // write-one-to-clear
            return;
        case kMmfar:
            status.mmfar = access.value;
            return;
        case kBfar:
            status.bfar = access.value;
            return;
        case kAfsr:
            return;  // no auxiliary fault status on this core
        // Only STIR gets this far. Its nine-bit field can name IRQs up to 511, hence the range
        // check before pending.
        default: {
            const unsigned irq = access.value & kStirIrqMask;
            if (irq >= Nvic::kIrqCount) {
                faults().guestError(access, "STIR names IRQ " + std::to_string(irq) +
                                                ", which the device does not have");
                return;
            }
            nvic_.pend(irq);
            return;
        }
    }
}

// Zeros change nothing, unlike in SHCSR. Writing back a value read from ICSR pends again whatever
// its set bits showed as pending.
void ExceptionRegisters::writeIcsr(std::uint32_t value) {
    if ((value & kNmiPendSet) != 0) unit_.pendException(Unit::kNmi);
    if ((value & kPendSvSet) != 0) unit_.pendException(Unit::kPendSv);
    if ((value & kPendSvClr) != 0) unit_.clearPending(Unit::kPendSv);
    if ((value & kPendStSet) != 0) unit_.pendException(Unit::kSysTick);
    if ((value & kPendStClr) != 0) unit_.clearPending(Unit::kSysTick);
}

void ExceptionRegisters::writeShcsr(const Access& access) {
    const std::uint32_t now = shcsr();
    std::uint32_t activeBits = 0;
    for (const ShcsrBit& b : kActiveBits) activeBits |= b.bit;
    // Compares with the current state instead of refusing ones, so read-modify-write works inside
    // a handler: while SVCall alone is active, bit 7 must be written as 1. The refusal precedes
    // every change, leaving enables and pending state untouched.
    if (((access.value ^ now) & activeBits) != 0) {
        notModelled(access, "changing an exception's active state through SHCSR");
        return;
    }
    unit_.setFaultEnables(access.value);
    for (const ShcsrBit& b : kPendedBits) {
        if ((access.value & b.bit) != 0) {
            unit_.pendException(b.exception);
        } else {
            // A zero withdraws the exception, so a write meant only for the enables must carry
            // over the pended bits it read.
            unit_.clearPending(b.exception);
        }
    }
}

}  // namespace board
