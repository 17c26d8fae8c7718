#include "board/core/Exceptions.h"

#include <array>

#include "board/engine/Unicorn.h"
#include "board/models/Nvic.h"
#include "board/observe/RamGuard.h"

namespace board {
namespace {
constexpr std::uint32_t kThumb = 1u << 24;     // xPSR T bit
constexpr std::uint32_t kRealigned = 1u << 9;  // stacked xPSR: 4 bytes of padding
constexpr std::uint32_t kIpsrMask = 0x1FFu;
constexpr std::uint32_t kControlSpsel = 1u << 1;
constexpr std::uint32_t kControlFpca = 1u << 2;
constexpr std::uint32_t kEngineFpContext = 1u << 3;   // the engine's companion of FPCA
constexpr std::uint32_t kReturnBasicFrame = 1u << 4;  // EXC_RETURN bit 4: no FP state stacked
constexpr std::uint32_t kBasicWords = 8;
constexpr std::uint32_t kExtendedWords = 26;
constexpr unsigned kStackedFpRegisters = 16;

// The words of an exception frame, from its lowest address. The basic frame ends after xPSR; the
// extended one goes on with S0-S15, FPSCR and a reserved word.
enum FrameSlot : std::size_t {
    kSlotR0,
    kSlotR1,
    kSlotR2,
    kSlotR3,
    kSlotR12,
    kSlotLr,
    kSlotReturnAddress,
    kSlotXpsr,
    kSlotS0,
};
// The registers the core stacks itself, R0-R3, R12 and LR, fill the frame's first slots.
constexpr std::size_t kCoreStackedWords = kSlotReturnAddress;
static_assert(kSlotS0 == kBasicWords);

// S0-S15 and FPSCR, in frame order.
std::array<int, kStackedFpRegisters + 1> fpFrameRegisters() {
    std::array<int, kStackedFpRegisters + 1> ids{};
    for (unsigned index = 0; index < kStackedFpRegisters; ++index) {
        ids[index] = UC_ARM_REG_S0 + static_cast<int>(index);
    }
    ids[kStackedFpRegisters] = UC_ARM_REG_FPSCR;
    return ids;
}
}  // namespace

std::uint32_t ExceptionUnit::engineControl(std::uint32_t control) {
    const std::uint32_t core = control & kControlImplemented;
    return (core & kControlFpca) != 0 ? core | kEngineFpContext : core;
}

ExceptionUnit::ExceptionUnit(Emulator& emulator, Nvic& nvic, RamGuard& guard, FaultSink& faults)
    : emulator_(emulator), nvic_(nvic), guard_(guard), faults_(faults) {}

void ExceptionUnit::reset() {
    active_.reset();
    entries_ = tailChains_ = returns_ = 0;
    runs_.fill(0);
}

bool ExceptionUnit::masked() const {
    constexpr std::array<int, 2> kMasks = {UC_ARM_REG_PRIMASK, UC_ARM_REG_FAULTMASK};
    std::array<std::uint32_t, 2> masks{};
    emulator_.readRegs(kMasks, masks);
    const auto [primask, faultmask] = masks;
    return primask != 0 || faultmask != 0;
}

std::optional<unsigned> ExceptionUnit::ready() const {
    if (active_) return std::nullopt;  // equal priority: no preemption
    const std::optional<unsigned> next = nvic_.nextPending();
    if (!next || masked()) return std::nullopt;
    return next;
}

Cycles ExceptionUnit::enter(unsigned irq, std::uint32_t returnAddress) {
    // R0-R3, R12, LR as the frame holds them, then xPSR, SP, CONTROL.
    constexpr std::array<int, 9> kState = {UC_ARM_REG_R0,   UC_ARM_REG_R1,  UC_ARM_REG_R2,
                                           UC_ARM_REG_R3,   UC_ARM_REG_R12, UC_ARM_REG_LR,
                                           UC_ARM_REG_XPSR, UC_ARM_REG_SP,  UC_ARM_REG_CONTROL};
    enum : std::size_t { kXpsrAt = kCoreStackedWords, kSpAt, kControlAt };
    std::array<std::uint32_t, kState.size()> state{};
    emulator_.readRegs(kState, state);
    const std::uint32_t xpsr = state[kXpsrAt], sp = state[kSpAt];
    const std::uint32_t control = state[kControlAt] & kControlImplemented;
    if ((control & kControlSpsel) != 0) {
        faults_.guestError(
            "interrupt taken while thread mode uses the process stack: not modelled");
        return 0;
    }
    const bool extended = (control & kControlFpca) != 0;
    const std::uint32_t words = extended ? kExtendedWords : kBasicWords;
    std::uint32_t frame = sp - 4 * words;
    const bool realign = (frame & 4u) != 0;
    if (realign) frame -= 4;
    if (!guard_.write(frame, sp - frame)) {
        faults_.guestError("exception frame at " + hex(frame) + " (SP " + hex(sp) +
                           ") lies outside the stack and the variables");
        return 0;
    }
    std::array<std::uint32_t, kExtendedWords> stacked{};
    std::copy(state.begin(), state.begin() + kCoreStackedWords, stacked.begin());
    stacked[kSlotReturnAddress] = returnAddress & ~1u;
    stacked[kSlotXpsr] = xpsr | (realign ? kRealigned : 0);
    if (extended) {
        const auto ids = fpFrameRegisters();
        emulator_.readRegs(ids, std::span(stacked).subspan(kSlotS0, ids.size()));
    }
    emulator_.write(frame, stacked.data(), 4 * words);
    if (!startHandler(irq, extended ? kReturnThreadExtended : kReturnThreadBasic, frame, control)) {
        return 0;
    }
    ++entries_;
    return kEntryCycles + (extended ? kFpFrameCycles : 0);
}

bool ExceptionUnit::startHandler(unsigned irq, std::uint32_t excReturn, std::uint32_t sp,
                                 std::uint32_t control) {
    const unsigned exception = kFirstIrqException + irq;
    const std::uint32_t vector = emulator_.read32(4 * exception);
    if ((vector & 1u) == 0) {
        faults_.guestError("vector " + std::to_string(exception) + " (IRQ " + std::to_string(irq) +
                           ") is " + hex(vector) +
                           ", without the Thumb bit: the device would fault");
        return false;
    }
    // PC last: the engine resumes from there.
    constexpr std::array<int, 5> kHandler = {UC_ARM_REG_SP, UC_ARM_REG_CONTROL, UC_ARM_REG_LR,
                                             UC_ARM_REG_XPSR, UC_ARM_REG_PC};
    const std::array<std::uint32_t, kHandler.size()> values = {
        sp, control & ~kControlFpca, excReturn, kThumb | exception, vector};
    emulator_.writeRegs(kHandler, values);
    nvic_.acknowledge(irq);
    active_ = irq;
    ++runs_.at(irq);
    return true;
}

Cycles ExceptionUnit::exceptionReturn(std::uint32_t excReturn) {
    if (excReturn != kReturnThreadBasic && excReturn != kReturnThreadExtended) {
        faults_.guestError("exception return with EXC_RETURN " + hex(excReturn) +
                           ": only returns to thread mode on the main stack are modelled");
        return 0;
    }
    if (!active_) {
        faults_.guestError("exception return with no handler running");
        return 0;
    }
    constexpr std::array<int, 2> kStack = {UC_ARM_REG_SP, UC_ARM_REG_CONTROL};
    std::array<std::uint32_t, kStack.size()> stack{};
    emulator_.readRegs(kStack, stack);
    const auto [frame, controlNow] = stack;
    const std::uint32_t control = controlNow & kControlImplemented & ~kControlFpca;
    nvic_.complete(*active_);
    active_.reset();
    // Every exception return but one from the NMI (which the board does not take) clears
    // FAULTMASK, before a tail-chain looks at the masks.
    emulator_.setReg(UC_ARM_REG_FAULTMASK, 0);
    if (const std::optional<unsigned> next = ready()) {
        // The frame stays on the stack and EXC_RETURN keeps describing it.
        if (!startHandler(*next, excReturn, frame, control)) return 0;
        ++tailChains_;
        return kTailChainCycles;
    }
    const bool extended = (excReturn & kReturnBasicFrame) == 0;
    const std::uint32_t words = extended ? kExtendedWords : kBasicWords;
    std::array<std::uint32_t, kExtendedWords> stacked{};
    emulator_.read(frame, stacked.data(), 4 * words);
    const std::uint32_t xpsr = stacked[kSlotXpsr];
    if ((xpsr & kIpsrMask) != 0) {
        faults_.guestError("exception return to thread mode with a stacked IPSR of " +
                           std::to_string(xpsr & kIpsrMask));
        return 0;
    }
    if (extended) {
        const auto ids = fpFrameRegisters();
        emulator_.writeRegs(ids, std::span(stacked).subspan(kSlotS0, ids.size()));
    }
    // R0-R3, R12, LR from the frame, then the state; PC last: the engine resumes from there.
    constexpr std::array<int, 10> kThread = {
        UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,      UC_ARM_REG_R3,   UC_ARM_REG_R12,
        UC_ARM_REG_LR, UC_ARM_REG_SP, UC_ARM_REG_CONTROL, UC_ARM_REG_XPSR, UC_ARM_REG_PC};
    enum : std::size_t { kSpAt = kCoreStackedWords, kControlAt, kXpsrAt, kPcAt };
    std::array<std::uint32_t, kThread.size()> values{};
    std::copy(stacked.begin(), stacked.begin() + kCoreStackedWords, values.begin());
    values[kSpAt] = frame + 4 * words + ((xpsr & kRealigned) != 0 ? 4 : 0);
    values[kControlAt] = engineControl(control | (extended ? kControlFpca : 0));
    values[kXpsrAt] = (xpsr & ~kRealigned) | kThumb;
    values[kPcAt] = stacked[kSlotReturnAddress] | 1u;
    emulator_.writeRegs(kThread, values);
    ++returns_;
    return kReturnCycles + (extended ? kFpFrameCycles : 0);
}

}  // namespace board
