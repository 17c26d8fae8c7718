#include "board/core/ExceptionFrame.h"

#include <algorithm>
#include <span>
#include <utility>

#include "board/bus/RamGuard.h"
#include "board/core/ExceptionNumbers.h"
#include "board/core/FpContext.h"
#include "board/engine/Emulator.h"

namespace board {
namespace {
std::string unstacking() {
    return "the frame to unstack";
}

constexpr std::uint32_t kThumb = 1u << 24;     // xPSR T bit
constexpr std::uint32_t kRealigned = 1u << 9;  // stacked xPSR: 4 bytes of padding
constexpr std::uint32_t kIpsrMask = 0x1FFu;
constexpr std::uint32_t kControlSpsel = 1u << 1;
constexpr std::uint32_t kControlFpca = 1u << 2;
constexpr std::uint32_t kEngineFpContext = 1u << 3;   // the engine's companion of FPCA
constexpr std::uint32_t kReturnBasicFrame = 1u << 4;  // EXC_RETURN bit 4: no FP state stacked
constexpr std::uint32_t kReturnModeMask = 0xFu;       // EXC_RETURN bits 3:0
constexpr std::uint32_t kReturnToHandler = 0x1, kReturnToThreadMain = 0x9;
constexpr std::uint32_t kReturnToThreadProcess = 0xD;
constexpr std::uint32_t kReturnFixedBits = 0xFFFFFFE0;  // bits 31:5 are all ones
constexpr std::uint32_t kBasicWords = ExceptionFrame::kBasicWords;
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

// FPCCR's state bits for a lazy entry from the present state.
std::uint32_t lazyState(bool fromHandler, std::uint32_t control,
                        const ExceptionFrame::FaultsReady& ready) {
    using Fp = FpContextControl;
    constexpr std::uint32_t kUnprivileged = 1u << 0;  // CONTROL.nPRIV
    std::uint32_t state = Fp::kLspAct;
    if (!fromHandler) state |= Fp::kThread;
    if (!fromHandler && (control & kUnprivileged) != 0) state |= Fp::kUser;
    if (ready.hardFault) state |= Fp::kHfRdy;
    if (ready.memManage) state |= Fp::kMmRdy;
    if (ready.busFault) state |= Fp::kBfRdy;
    return state;
}

}  // namespace

std::uint32_t ExceptionFrame::engineControl(std::uint32_t control) {
    const std::uint32_t core = control & kControlImplemented;
    return (core & kControlFpca) != 0 ? core | kEngineFpContext : core;
}

std::optional<ExceptionFrame::ReturnTo> ExceptionFrame::decodeReturn(std::uint32_t excReturn) {
    const std::uint32_t mode = excReturn & kReturnModeMask;
    if ((excReturn & kReturnFixedBits) != kReturnFixedBits ||
        (mode != kReturnToHandler && mode != kReturnToThreadMain &&
         mode != kReturnToThreadProcess)) {
        return std::nullopt;
    }
    return ReturnTo{mode == kReturnToHandler, mode == kReturnToThreadProcess,
                    (excReturn & kReturnBasicFrame) == 0};
}

unsigned ExceptionFrame::Stacked::ipsr() const {
    return words[kSlotXpsr] & kIpsrMask;
}

std::optional<ExceptionFrame::Pushed> ExceptionFrame::push(std::uint32_t returnAddress,
                                                           const FaultsReady& ready) {
    // R0-R3, R12, LR as the frame holds them, then xPSR, SP and CONTROL. SP is the stack the
    // frame goes on: the process stack in thread mode with SPSEL set, else the main stack.
    constexpr std::array<int, 9> kState = {UC_ARM_REG_R0,   UC_ARM_REG_R1,  UC_ARM_REG_R2,
                                           UC_ARM_REG_R3,   UC_ARM_REG_R12, UC_ARM_REG_LR,
                                           UC_ARM_REG_XPSR, UC_ARM_REG_SP,  UC_ARM_REG_CONTROL};
    enum : std::size_t { kXpsrAt = kCoreStackedWords, kSpAt, kControlAt };
    std::array<std::uint32_t, kState.size()> state{};
    parts_.emulator.readRegs(kState, state);
    const std::uint32_t xpsr = state[kXpsrAt];
    const std::uint32_t control = state[kControlAt] & kControlImplemented;
    const bool fromHandler = (xpsr & kIpsrMask) != 0;
    const bool onProcess = !fromHandler && (control & kControlSpsel) != 0;
    const std::uint32_t sp = state[kSpAt];
    const bool extended = (control & kControlFpca) != 0;
    const bool lazy = extended && parts_.fp.lazyEnabled();
    const std::uint32_t words = extended ? kExtendedWords : kBasicWords;
    std::uint32_t frame = sp - 4 * words;
    const bool realign = (frame & 4u) != 0;
    if (realign) frame -= 4;
    if (!parts_.guard.write(frame, sp - frame)) {
        parts_.faults.guestError("exception frame at " + hex(frame) + " (SP " + hex(sp) +
                                 ") lies outside the stack and the variables");
        return std::nullopt;
    }
    std::array<std::uint32_t, kExtendedWords> stacked{};
    std::copy(state.begin(), state.begin() + kCoreStackedWords, stacked.begin());
    stacked[kSlotReturnAddress] = returnAddress & ~1u;
    stacked[kSlotXpsr] = xpsr | (realign ? kRealigned : 0);
    if (extended && !lazy) {
        const auto ids = fpFrameRegisters();
        parts_.emulator.readRegs(ids, std::span(stacked).subspan(kSlotS0, ids.size()));
    }
    // A lazy frame's floating-point part is reserved, not written.
    parts_.emulator.write(frame, stacked.data(), 4 * (lazy ? kBasicWords : words));
    if (lazy) parts_.fp.beginLazy(frame + 4 * kSlotS0, lazyState(fromHandler, control, ready));
    std::uint32_t excReturn = fromHandler ? kReturnHandler
                              : onProcess ? kReturnThreadProcess
                                          : kReturnThreadBasic;
    if (extended) excReturn &= ~kReturnBasicFrame;
    // The handler runs on the main stack with FPCA clear, so that its first floating-point
    // instruction opens a fresh context. CONTROL first, while the engine is still in the mode
    // it was in: it honours SPSEL only in thread mode, and clearing it makes SP the main stack.
    // Each register write costs an engine call; CONTROL mostly stays as it is (the main stack, no
    // floating-point context).
    const int stackRegister = onProcess ? UC_ARM_REG_PSP : UC_ARM_REG_SP;
    const std::uint32_t handlerControl = control & ~(kControlSpsel | kControlFpca);
    if (handlerControl == state[kControlAt]) {
        return Pushed{excReturn, extended && !lazy, {stackRegister, 0}, {frame, 0}, 1};
    }
    return Pushed{excReturn,
                  extended && !lazy,
                  {UC_ARM_REG_CONTROL, stackRegister},
                  {handlerControl, frame},
                  2};
}

bool ExceptionFrame::startHandler(unsigned exception, std::uint32_t vectorTable,
                                  std::uint32_t excReturn, const Pushed* pushed) {
    using Numbers = ExceptionNumbers;
    const std::uint32_t entry = vectorTable + 4 * exception;
    std::uint32_t vector = 0;
    if (!readMemory(entry, &vector, sizeof vector, [&] {
            return "the vector table entry of " + Numbers::exceptionName(exception) + " (VTOR " +
                   hex(vectorTable) + ")";
        })) {
        return false;
    }
    if ((vector & 1u) == 0) {
        std::string name = "vector " + std::to_string(exception);
        if (exception >= Numbers::kFirstIrqException) {
            name += " (" + Numbers::exceptionName(exception) + ")";
        }
        parts_.faults.guestError(name + " is " + hex(vector) +
                                 ", without the Thumb bit: the device would fault");
        return false;
    }
    // The stacks first, in the mode the frame was stacked in; then IPSR, and the PC last: the
    // engine resumes from there.
    std::array<int, 5> ids{};
    std::array<std::uint32_t, 5> values{};
    std::size_t count = 0;
    if (pushed != nullptr) {
        for (std::size_t at = 0; at < pushed->stackWrites; ++at, ++count) {
            ids[count] = pushed->stackRegisters[at];
            values[count] = pushed->stackValues[at];
        }
    }
    for (const auto& [id, value] : {std::pair<int, std::uint32_t>{UC_ARM_REG_LR, excReturn},
                                    {UC_ARM_REG_XPSR, kThumb | exception},
                                    {UC_ARM_REG_PC, vector}}) {
        ids[count] = id;
        values[count++] = value;
    }
    parts_.emulator.writeRegs(std::span(ids).first(count), std::span(values).first(count));
    resumesAt_ = vector & ~1u;
    return true;
}

std::optional<ExceptionFrame::Stacked> ExceptionFrame::find(const ReturnTo& to) {
    // In handler mode SP is the main stack.
    const std::array<int, 2> kStack = {to.process ? UC_ARM_REG_PSP : UC_ARM_REG_SP,
                                       UC_ARM_REG_CONTROL};
    std::array<std::uint32_t, 2> stack{};
    parts_.emulator.readRegs(kStack, stack);
    Stacked stacked;
    stacked.address = stack[0];
    stacked.control = stack[1];
    if (!readMemory(stacked.address, stacked.words.data(), 4 * kBasicWords, unstacking)) {
        return std::nullopt;
    }
    return stacked;
}

std::optional<bool> ExceptionFrame::unstack(Stacked stacked, const ReturnTo& to) {
    const std::uint32_t frame = stacked.address;
    const std::uint32_t words = to.extended ? kExtendedWords : kBasicWords;
    // LSPACT still set: nothing used the registers since this frame reserved their slots.
    const bool fpUnstacked = to.extended && !parts_.fp.lazyActive();
    if (to.extended) parts_.fp.endLazy();
    if (fpUnstacked) {
        const auto ids = fpFrameRegisters();
        const std::span<std::uint32_t> fpPart =
            std::span(stacked.words).subspan(kSlotS0, ids.size());
        if (!readMemory(frame + 4 * kSlotS0, fpPart.data(), 4 * fpPart.size(), unstacking)) {
            return std::nullopt;
        }
        parts_.emulator.writeRegs(ids, fpPart);
    }
    const std::uint32_t xpsr = stacked.words[kSlotXpsr];
    const std::uint32_t popped = frame + 4 * words + ((xpsr & kRealigned) != 0 ? 4 : 0);
    const std::uint32_t control =
        (stacked.control & kControlImplemented & ~(kControlSpsel | kControlFpca)) |
        (to.process ? kControlSpsel : 0) | (to.extended ? kControlFpca : 0);
    // To the main stack: SP (the main stack in handler mode), CONTROL, then xPSR, with which the
    // engine leaves handler mode. To the process stack: xPSR first, as the engine honours
    // CONTROL.SPSEL only in thread mode, where setting it makes SP the process stack. R0-R3, R12
    // and LR from the frame, and the PC last: the engine resumes from there.
    constexpr std::size_t kModeAt = kCoreStackedWords, kRestored = kCoreStackedWords + 4;
    std::array<int, kRestored> ids = {UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                                      UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
    std::array<std::uint32_t, kRestored> values{};
    std::copy(stacked.words.begin(), stacked.words.begin() + kCoreStackedWords, values.begin());
    const std::uint32_t threadXpsr = (xpsr & ~kRealigned) | kThumb;
    using Write = std::pair<int, std::uint32_t>;
    const Write toSp{UC_ARM_REG_SP, popped};
    const Write toControl{UC_ARM_REG_CONTROL, engineControl(control)};
    const Write toXpsr{UC_ARM_REG_XPSR, threadXpsr};
    const std::array<Write, 3> switchOrder = to.process
                                                 ? std::array<Write, 3>{toXpsr, toControl, toSp}
                                                 : std::array<Write, 3>{toSp, toControl, toXpsr};
    // CONTROL left out when it stays as it is: each register write costs an engine call.
    const bool controlStays = toControl.second == stacked.control;
    std::size_t count = kModeAt;
    for (const Write& write : switchOrder) {
        if (write.first == UC_ARM_REG_CONTROL && controlStays) continue;
        ids[count] = write.first;
        values[count++] = write.second;
    }
    ids[count] = UC_ARM_REG_PC;
    values[count++] = stacked.words[kSlotReturnAddress] | 1u;
    parts_.emulator.writeRegs(std::span(ids).first(count), std::span(values).first(count));
    resumesAt_ = stacked.words[kSlotReturnAddress] & ~1u;
    return fpUnstacked;
}

bool ExceptionFrame::watchesFloatingPoint() const {
    return parts_.fp.lazyActive() || parts_.fp.defaultStatus() != 0;
}

FpPreparation ExceptionFrame::beforeFloatingPoint() {
    FpPreparation done;
    if (parts_.fp.lazyActive()) {
        const auto ids = fpFrameRegisters();
        std::array<std::uint32_t, ids.size()> values{};
        parts_.emulator.readRegs(ids, values);
        parts_.emulator.write(parts_.fp.frameAddress(), values.data(), 4 * values.size());
        parts_.fp.endLazy();
        done.cost = kFpFrameCycles;
    }
    if (parts_.fp.defaultStatus() == 0) return done;  // the engine's new contexts start so
    const std::uint32_t control = parts_.emulator.reg(UC_ARM_REG_CONTROL);
    if ((control & kControlFpca) != 0) return done;
    // Open the context here, with FPDSCR's FPSCR; the engine opened it with its own default, in
    // code it translated already, so it must fetch the instruction again.
    constexpr std::array<int, 2> kContext = {UC_ARM_REG_CONTROL, UC_ARM_REG_FPSCR};
    const std::array<std::uint32_t, kContext.size()> values = {
        engineControl(control | kControlFpca), parts_.fp.defaultStatus()};
    parts_.emulator.writeRegs(kContext, values);
    done.restart = true;
    return done;
}

bool ExceptionFrame::readMemory(std::uint32_t address, void* bytes, std::size_t size,
                                const std::function<std::string()>& what) {
    try {
        parts_.emulator.read(address, bytes, size);
        return true;
    } catch (const BoardError&) {
        // The device would take a bus fault there; the board has no memory to read.
        parts_.faults.guestError(what() + " at " + hex(address) +
                                 " is not in memory: the device would fault");
        return false;
    }
}

}  // namespace board
