#include "board/core/Exceptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "board/bus/RamGuard.h"
#include "board/core/FpContext.h"
#include "board/engine/Emulator.h"
#include "board/models/Priorities.h"
#include "board/models/SystemConfig.h"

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
// After an integrity check fails, LR holds this plus the rejected EXC_RETURN.
constexpr std::uint32_t kInvalidReturnLrBias = 0xF0000000;
constexpr std::uint32_t kBasicWords = 8;
constexpr std::uint32_t kExtendedWords = 26;
constexpr unsigned kStackedFpRegisters = 16;
constexpr int kNmiPriority = -2, kHardFaultPriority = -1;
// The exceptions whose pending state SHCSR, ICSR and the models set, and which are always enabled.
constexpr std::uint32_t kAlwaysEnabled =
    (1u << ExceptionUnit::kNmi) | (1u << ExceptionUnit::kHardFault) |
    (1u << ExceptionUnit::kSvCall) | (1u << ExceptionUnit::kPendSv) |
    (1u << ExceptionUnit::kSysTick);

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

std::string ExceptionUnit::exceptionName(unsigned exception) {
    switch (exception) {
        case ExceptionUnit::kNmi:
            return "NMI";
        case ExceptionUnit::kHardFault:
            return "HardFault";
        case ExceptionUnit::kMemManage:
            return "MemManage";
        case ExceptionUnit::kBusFault:
            return "BusFault";
        case ExceptionUnit::kUsageFault:
            return "UsageFault";
        case ExceptionUnit::kSvCall:
            return "SVCall";
        case ExceptionUnit::kPendSv:
            return "PendSV";
        case ExceptionUnit::kSysTick:
            return "SysTick";
        default:
            if (exception >= ExceptionUnit::kFirstIrqException) {
                return "IRQ " + std::to_string(exception - ExceptionUnit::kFirstIrqException);
            }
            return "exception " + std::to_string(exception);
    }
}

std::uint32_t ExceptionUnit::engineControl(std::uint32_t control) {
    const std::uint32_t core = control & kControlImplemented;
    return (core & kControlFpca) != 0 ? core | kEngineFpContext : core;
}

ExceptionUnit::ExceptionUnit(Parts parts) : parts_(std::move(parts)) {}

void ExceptionUnit::reset() {
    abandon();
    entries_ = tailChains_ = returns_ = 0;
    runs_.fill(0);
}

void ExceptionUnit::abandon() {
    stack_.clear();
    systemPending_ = 0;
    vtor_ = 0;
    faultEnables_ = 0;
    status_ = {};
    lockedUp_ = false;
    refreshMasks();
}

void ExceptionUnit::refreshMasks() {
    constexpr std::array<int, 3> kMasks = {UC_ARM_REG_PRIMASK, UC_ARM_REG_FAULTMASK,
                                           UC_ARM_REG_BASEPRI};
    std::array<std::uint32_t, kMasks.size()> masks{};
    parts_.emulator.readRegs(kMasks, masks);
    const auto [primask, faultmask, basepri] = masks;
    primask_ = (primask & 1u) != 0;
    faultmask_ = (faultmask & 1u) != 0;
    // The device implements the priority bits of BASEPRI that it implements in the priority
    // fields; the engine keeps all eight.
    basepri_ = static_cast<std::uint8_t>(basepri & Priorities::kImplemented);
    if (basepri_ != (basepri & 0xFFu)) parts_.emulator.setReg(UC_ARM_REG_BASEPRI, basepri_);
}

std::optional<ActiveException> ExceptionUnit::current() const {
    if (stack_.empty()) return std::nullopt;
    return stack_.back();
}

std::optional<unsigned> ExceptionUnit::active() const {
    if (stack_.empty() || stack_.back().exception < kFirstIrqException) return std::nullopt;
    return stack_.back().exception - kFirstIrqException;
}

bool ExceptionUnit::isActive(unsigned exception) const {
    return std::any_of(stack_.begin(), stack_.end(),
                       [exception](const ActiveException& a) { return a.exception == exception; });
}

bool ExceptionUnit::isPending(unsigned exception) const {
    if (exception >= kFirstIrqException) {
        return ((parts_.nvic.pending() >> (exception - kFirstIrqException)) & 1u) != 0;
    }
    return ((systemPending_ >> exception) & 1u) != 0;
}

bool ExceptionUnit::enabled(unsigned exception) const {
    switch (exception) {
        case kMemManage:
            return (faultEnables_ & kMemFaultEna) != 0;
        case kBusFault:
            return (faultEnables_ & kBusFaultEna) != 0;
        case kUsageFault:
            return (faultEnables_ & kUsgFaultEna) != 0;
        default:
            if (exception >= kFirstIrqException) {
                return ((parts_.nvic.enabled() >> (exception - kFirstIrqException)) & 1u) != 0;
            }
            return ((kAlwaysEnabled >> exception) & 1u) != 0;
    }
}

int ExceptionUnit::priorityOf(unsigned exception) const {
    if (exception == kNmi) return kNmiPriority;
    if (exception == kHardFault) return kHardFaultPriority;
    if (exception >= kFirstIrqException) {
        return parts_.priorities.irqPriority(exception - kFirstIrqException);
    }
    return parts_.priorities.systemPriority(exception);
}

int ExceptionUnit::groupPriority(int priority) const {
    if (priority < 0) return priority;
    // PRIGROUP n: bits n:0 are the subpriority.
    const int subpriorityBits = static_cast<int>(parts_.config.priorityGroup()) + 1;
    return priority & ~((1 << subpriorityBits) - 1);
}

int ExceptionUnit::executionPriority() const {
    if (faultmask_) return kHardFaultPriority;
    int running = primask_ ? 0 : kThreadPriority;
    if (basepri_ != 0) running = std::min(running, groupPriority(basepri_));
    for (const ActiveException& a : stack_) {
        running = std::min(running, groupPriority(priorityOf(a.exception)));
    }
    return running;
}

std::optional<unsigned> ExceptionUnit::mostUrgentPending() const {
    std::optional<unsigned> best;
    int bestPriority = kThreadPriority;
    const auto consider = [&](unsigned exception) {
        const int priority = priorityOf(exception);
        if (priority < bestPriority) {  // ties: the lower number, considered first, stays
            best = exception;
            bestPriority = priority;
        }
    };
    for (std::uint32_t bits = systemPending_; bits != 0; bits &= bits - 1) {
        const auto exception = static_cast<unsigned>(std::countr_zero(bits));
        if (enabled(exception)) consider(exception);
    }
    for (std::uint64_t bits = parts_.nvic.pending() & parts_.nvic.enabled(); bits != 0;
         bits &= bits - 1) {
        consider(kFirstIrqException + static_cast<unsigned>(std::countr_zero(bits)));
    }
    return best;
}

std::optional<unsigned> ExceptionUnit::ready() const {
    if (systemPending_ == 0 && (parts_.nvic.pending() & parts_.nvic.enabled()) == 0) {
        return std::nullopt;
    }
    const std::optional<unsigned> next = mostUrgentPending();
    if (!next || groupPriority(priorityOf(*next)) >= executionPriority()) return std::nullopt;
    return next;
}

bool ExceptionUnit::wouldPreemptWithoutPrimask() const {
    const std::optional<unsigned> next = mostUrgentPending();
    if (!next) return false;
    int running = kThreadPriority;
    if (faultmask_) {
        running = kHardFaultPriority;
    } else {
        if (basepri_ != 0) running = groupPriority(basepri_);
        for (const ActiveException& a : stack_) {
            running = std::min(running, groupPriority(priorityOf(a.exception)));
        }
    }
    return groupPriority(priorityOf(*next)) < running;
}

void ExceptionUnit::pendException(unsigned exception) {
    if (exception >= kFirstIrqException) return;  // the NVIC's, through its registers
    systemPending_ |= 1u << exception;
}

void ExceptionUnit::clearPending(unsigned exception) {
    if (exception < kFirstIrqException) systemPending_ &= ~(1u << exception);
}

void ExceptionUnit::activate(unsigned exception) {
    if (exception >= kFirstIrqException) {
        parts_.nvic.acknowledge(exception - kFirstIrqException);
    } else {
        systemPending_ &= ~(1u << exception);
    }
    stack_.push_back({exception, parts_.now()});
    ++runs_.at(exception);
}

void ExceptionUnit::deactivate(unsigned exception) {
    const auto where =
        std::find_if(stack_.rbegin(), stack_.rend(),
                     [exception](const ActiveException& a) { return a.exception == exception; });
    if (where != stack_.rend()) stack_.erase(std::next(where).base());
    if (exception >= kFirstIrqException) parts_.nvic.complete(exception - kFirstIrqException);
}

Cycles ExceptionUnit::enter(unsigned exception, std::uint32_t returnAddress) {
    const std::optional<Pushed> pushed = pushFrame(returnAddress);
    if (!pushed || !startHandler(exception, pushed->excReturn, &*pushed)) return 0;
    ++entries_;
    return kEntryCycles + (pushed->fpStored ? kFpFrameCycles : 0);
}

std::optional<ExceptionUnit::Pushed> ExceptionUnit::pushFrame(std::uint32_t returnAddress) {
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
    if (lazy) parts_.fp.beginLazy(frame + 4 * kSlotS0, lazyState(fromHandler, control));
    std::uint32_t excReturn = fromHandler ? kReturnHandler
                              : onProcess ? kReturnThreadProcess
                                          : kReturnThreadBasic;
    if (extended) excReturn &= ~kReturnBasicFrame;
    // The handler runs on the main stack with FPCA clear, so that its first floating-point
    // instruction opens a fresh context. CONTROL first, while the engine is still in the mode
    // it was in: it honours SPSEL only in thread mode, and clearing it makes SP the main stack.
    return Pushed{excReturn,
                  extended && !lazy,
                  {UC_ARM_REG_CONTROL, onProcess ? UC_ARM_REG_PSP : UC_ARM_REG_SP},
                  {control & ~(kControlSpsel | kControlFpca), frame}};
}

std::uint32_t ExceptionUnit::lazyState(bool fromHandler, std::uint32_t control) const {
    using Fp = FpContextControl;
    constexpr std::uint32_t kUnprivileged = 1u << 0;  // CONTROL.nPRIV
    // Which faults could have been taken at the priority the entry interrupted.
    const int running = executionPriority();
    const auto ready = [&](unsigned exception) {
        return enabled(exception) && groupPriority(priorityOf(exception)) < running;
    };
    std::uint32_t state = Fp::kLspAct;
    if (!fromHandler) state |= Fp::kThread;
    if (!fromHandler && (control & kUnprivileged) != 0) state |= Fp::kUser;
    if (kHardFaultPriority < running) state |= Fp::kHfRdy;
    if (ready(kMemManage)) state |= Fp::kMmRdy;
    if (ready(kBusFault)) state |= Fp::kBfRdy;
    return state;
}

bool ExceptionUnit::watchesFloatingPoint() const {
    return parts_.fp.lazyActive() || parts_.fp.defaultStatus() != 0;
}

FpPreparation ExceptionUnit::beforeFloatingPoint() {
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

bool ExceptionUnit::startHandler(unsigned exception, std::uint32_t excReturn,
                                 const Pushed* pushed) {
    const std::uint32_t entry = vtor_ + 4 * exception;
    std::uint32_t vector = 0;
    if (!readMemory(entry, &vector, sizeof vector, [&] {
            return "the vector table entry of " + exceptionName(exception) + " (VTOR " +
                   hex(vtor_) + ")";
        })) {
        return false;
    }
    if ((vector & 1u) == 0) {
        std::string name = "vector " + std::to_string(exception);
        if (exception >= kFirstIrqException) name += " (" + exceptionName(exception) + ")";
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
        for (std::size_t at = 0; at < pushed->stackRegisters.size(); ++at, ++count) {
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
    activate(exception);
    return true;
}

bool ExceptionUnit::lateArrival() {
    if (stack_.empty()) return false;
    const unsigned entered = stack_.back().exception;
    const std::optional<unsigned> late = mostUrgentPending();
    // More urgent than the entered exception, so also than what the entry interrupted.
    if (!late || groupPriority(priorityOf(*late)) >= groupPriority(priorityOf(entered))) {
        return false;
    }
    const Cycles since = stack_.back().since;  // when the stacking began
    stack_.pop_back();
    --runs_.at(entered);
    if (entered >= kFirstIrqException) {
        parts_.nvic.requeue(entered - kFirstIrqException);
    } else {
        systemPending_ |= 1u << entered;
    }
    // The frame and EXC_RETURN the entry made serve the late one.
    if (!startHandler(*late, parts_.emulator.reg(UC_ARM_REG_LR))) return false;
    stack_.back().since = since;
    return true;
}

Cycles ExceptionUnit::exceptionReturn(std::uint32_t excReturn) {
    if (stack_.empty()) {
        parts_.faults.guestError("exception return with no handler running");
        return 0;
    }
    const unsigned returning = stack_.back().exception;
    const bool nested = stack_.size() > 1;
    // Every exception return but one from the NMI clears FAULTMASK, before a tail-chain looks
    // at the masks.
    if (returning != kNmi && faultmask_) {
        parts_.emulator.setReg(UC_ARM_REG_FAULTMASK, 0);
        faultmask_ = false;
    }
    const std::uint32_t mode = excReturn & kReturnModeMask;
    if ((excReturn & kReturnFixedBits) != kReturnFixedBits ||
        (mode != kReturnToHandler && mode != kReturnToThreadMain &&
         mode != kReturnToThreadProcess)) {
        return invalidReturn(excReturn, "is not a return value");
    }
    const bool toHandler = mode == kReturnToHandler;
    if (toHandler && !nested) {
        return invalidReturn(excReturn, "returns to handler mode from the only active exception");
    }
    if (!toHandler && nested && (parts_.config.ccr() & SystemConfig::kNonBaseThrdEna) == 0) {
        return invalidReturn(excReturn, "returns to thread mode with other exceptions active");
    }
    // In handler mode SP is the main stack.
    const bool toProcess = mode == kReturnToThreadProcess;
    const std::array<int, 2> kStack = {toProcess ? UC_ARM_REG_PSP : UC_ARM_REG_SP,
                                       UC_ARM_REG_CONTROL};
    std::array<std::uint32_t, 2> stack{};
    parts_.emulator.readRegs(kStack, stack);
    const auto [frame, controlNow] = stack;
    std::array<std::uint32_t, kExtendedWords> stacked{};
    if (!readMemory(frame, stacked.data(), 4 * kBasicWords, unstacking)) return 0;
    const std::uint32_t stackedXpsr = stacked[kSlotXpsr];
    if (((stackedXpsr & kIpsrMask) != 0) != toHandler) {
        return invalidReturn(excReturn, "does not fit the frame's IPSR of " +
                                            std::to_string(stackedXpsr & kIpsrMask));
    }
    deactivate(returning);
    if (const std::optional<unsigned> next = ready()) {
        // The frame stays on the stack and EXC_RETURN keeps describing it.
        if (!startHandler(*next, excReturn)) return 0;
        ++tailChains_;
        return kTailChainCycles;
    }
    const bool extended = (excReturn & kReturnBasicFrame) == 0;
    const std::uint32_t words = extended ? kExtendedWords : kBasicWords;
    // LSPACT still set: nothing used the registers since this frame reserved their slots.
    const bool fpUnstacked = extended && !parts_.fp.lazyActive();
    if (extended) parts_.fp.endLazy();
    if (fpUnstacked) {
        const auto ids = fpFrameRegisters();
        const std::span<std::uint32_t> fpPart = std::span(stacked).subspan(kSlotS0, ids.size());
        if (!readMemory(frame + 4 * kSlotS0, fpPart.data(), 4 * fpPart.size(), unstacking)) {
            return 0;
        }
        parts_.emulator.writeRegs(ids, fpPart);
    }
    const std::uint32_t xpsr = stacked[kSlotXpsr];
    const std::uint32_t popped = frame + 4 * words + ((xpsr & kRealigned) != 0 ? 4 : 0);
    const std::uint32_t control =
        (controlNow & kControlImplemented & ~(kControlSpsel | kControlFpca)) |
        (toProcess ? kControlSpsel : 0) | (extended ? kControlFpca : 0);
    // To the main stack: SP (the main stack in handler mode), CONTROL, then xPSR, with which the
    // engine leaves handler mode. To the process stack: xPSR first, as the engine honours
    // CONTROL.SPSEL only in thread mode, where setting it makes SP the process stack. R0-R3, R12
    // and LR from the frame, and the PC last: the engine resumes from there.
    constexpr std::size_t kModeAt = kCoreStackedWords, kRestored = kCoreStackedWords + 4;
    std::array<int, kRestored> ids = {UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                                      UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
    std::array<std::uint32_t, kRestored> values{};
    std::copy(stacked.begin(), stacked.begin() + kCoreStackedWords, values.begin());
    const std::uint32_t threadXpsr = (xpsr & ~kRealigned) | kThumb;
    const std::array<std::pair<int, std::uint32_t>, 3> switchOrder =
        toProcess ? std::array<std::pair<int, std::uint32_t>, 3>{{{UC_ARM_REG_XPSR, threadXpsr},
                                                                  {UC_ARM_REG_CONTROL,
                                                                   engineControl(control)},
                                                                  {UC_ARM_REG_SP, popped}}}
                  : std::array<std::pair<int, std::uint32_t>, 3>{
                        {{UC_ARM_REG_SP, popped},
                         {UC_ARM_REG_CONTROL, engineControl(control)},
                         {UC_ARM_REG_XPSR, threadXpsr}}};
    for (std::size_t at = 0; at < switchOrder.size(); ++at) {
        ids[kModeAt + at] = switchOrder[at].first;
        values[kModeAt + at] = switchOrder[at].second;
    }
    ids[kRestored - 1] = UC_ARM_REG_PC;
    values[kRestored - 1] = stacked[kSlotReturnAddress] | 1u;
    parts_.emulator.writeRegs(ids, values);
    ++returns_;
    return kReturnCycles + (fpUnstacked ? kFpFrameCycles : 0);
}

bool ExceptionUnit::readMemory(std::uint32_t address, void* bytes, std::size_t size,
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

Cycles ExceptionUnit::invalidReturn(std::uint32_t excReturn, const std::string& why) {
    const unsigned returning = stack_.back().exception;
    deactivate(returning);
    const Fault fault{
        FaultKind::InvalidPc, excReturn, std::nullopt,
        "EXC_RETURN " + hex(excReturn) + " from " + exceptionName(returning) + " " + why};
    status_.record(fault);
    const std::optional<unsigned> target = synchronousTarget(kUsageFault, enabled(kUsageFault));
    if (!target) {
        lockup(std::string(faultName(fault.kind)) + ": " + fault.cause);
        return 0;
    }
    if (*target == kHardFault) status_.hfsr |= FaultStatus::kForced;
    // Taken on the frame that is still stacked; LR tells the handler the return was refused.
    if (!startHandler(*target, kInvalidReturnLrBias + excReturn)) return 0;
    ++tailChains_;
    return kTailChainCycles;
}

std::optional<unsigned> ExceptionUnit::synchronousTarget(unsigned exception, bool enabled) const {
    const int running = executionPriority();
    if (enabled && groupPriority(priorityOf(exception)) < running) return exception;
    if (kHardFaultPriority < running) return kHardFault;
    return std::nullopt;
}

void ExceptionUnit::lockup(const std::string& what) {
    const std::optional<ActiveException> now = current();
    std::string where = now ? "in " + exceptionName(now->exception) : std::string("in thread mode");
    if (faultmask_) where += " with FAULTMASK set";
    lockedUp_ = true;
    parts_.faults.guestError("lockup: " + what + ", " + where +
                             ", where not even HardFault can be taken");
}

Cycles ExceptionUnit::supervisorCall(std::uint32_t returnAddress) {
    const std::optional<unsigned> target = synchronousTarget(kSvCall, true);
    if (!target) {
        lockup("supervisor call (SVC)");
        return 0;
    }
    if (*target == kHardFault) status_.hfsr |= FaultStatus::kForced;
    return enter(*target, returnAddress);
}

FaultTaken ExceptionUnit::takeFault(const Fault& fault) {
    status_.record(fault);
    const unsigned own = faultException(fault.kind);
    const std::optional<unsigned> target = synchronousTarget(own, enabled(own));
    if (!target) {
        lockup(std::string(faultName(fault.kind)) +
               (fault.cause.empty() ? std::string() : " (" + fault.cause + ")") + " at PC " +
               hex(fault.pc));
        return FaultTaken{0, 0, true, true};
    }
    const bool escalated = *target != own;
    // A debug event that nothing takes escalates with its own HFSR bit, not FORCED.
    if (escalated) {
        status_.hfsr |=
            fault.kind == FaultKind::DebugEvent ? FaultStatus::kDebugEvt : FaultStatus::kForced;
    }
    const Cycles cost = enter(*target, fault.pc);
    return FaultTaken{*target, cost, escalated, false};
}

}  // namespace board
