// The choice of an exception on plain state: PRIGROUP, BASEPRI, PRIMASK and FAULTMASK, the active
// exceptions and the pending ones decide which is taken, with no engine and no models.
#include "board/core/ExceptionChoice.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace board::testing {
namespace {

using X = ExceptionChoice;
constexpr unsigned irq(unsigned n) {
    return X::kFirstIrqException + n;
}
constexpr std::optional<unsigned> kNone = std::nullopt;
constexpr unsigned kDisabledIrq = 5;

// One set of priority bytes for every case: IRQ 0 and IRQ 3 share 0x40, IRQ 1 is 0x60, IRQ 2
// 0x20, IRQ 5 (disabled) 0x00; SVCall 0x00, UsageFault 0x20, SysTick 0x80, PendSV 0xE0.
// UsageFault is enabled in SHCSR, MemManage is not.
struct Fixture {
    std::array<std::uint8_t, 16> system{};
    std::array<std::uint8_t, Nvic::kIrqCount> irqs{};
    Fixture() {
        irqs[0] = 0x40;
        irqs[1] = 0x60;
        irqs[2] = 0x20;
        irqs[3] = 0x40;
        irqs[kDisabledIrq] = 0x00;
        system[X::kSvCall] = 0x00;
        system[X::kUsageFault] = 0x20;
        system[X::kSysTick] = 0x80;
        system[X::kPendSv] = 0xE0;
    }
    ExceptionState state(unsigned priorityGroup, ExceptionMasks masks,
                         const std::vector<ActiveException>& active,
                         const std::vector<unsigned>& pending) const {
        ExceptionState state{system,          irqs,   priorityGroup,
                             masks,           active, 0,
                             X::kUsgFaultEna, 0,      ~(std::uint64_t{1} << kDisabledIrq)};
        for (const unsigned exception : pending) {
            if (exception >= X::kFirstIrqException) {
                state.irqPending |= std::uint64_t{1} << (exception - X::kFirstIrqException);
            } else {
                state.systemPending |= 1u << exception;
            }
        }
        return state;
    }
};

std::vector<ActiveException> activeOf(const std::vector<unsigned>& exceptions) {
    std::vector<ActiveException> active;
    for (const unsigned exception : exceptions) active.push_back({exception, 0});
    return active;
}

std::string describe(std::optional<unsigned> exception) {
    return exception ? X::exceptionName(*exception) : "nothing";
}

constexpr ExceptionMasks kNoMask{};
constexpr ExceptionMasks kPrimask{true, false, 0};
constexpr ExceptionMasks kFaultmask{false, true, 0};
constexpr ExceptionMasks basepri(std::uint8_t value) {
    return {false, false, value};
}

struct ChoiceCase {
    const char* what;
    unsigned priorityGroup;
    ExceptionMasks masks;
    std::vector<unsigned> active;  // outermost first
    std::vector<unsigned> pending;
    std::optional<unsigned> taken;
};

TEST(ExceptionChoiceTest, TakesThePendingExceptionThatPreemptsByGroupPriority) {
    const Fixture fixture;
    const std::vector<ChoiceCase> cases = {
        {"nothing pending", 0, kNoMask, {}, {}, kNone},
        {"one IRQ from thread mode", 0, kNoMask, {}, {irq(1)}, irq(1)},
        {"the lower priority byte wins", 0, kNoMask, {}, {irq(1), irq(0)}, irq(0)},
        {"equal bytes: the lower number wins", 0, kNoMask, {}, {irq(3), irq(0)}, irq(0)},
        {"a system exception ties with an IRQ: the lower number",
         0,
         kNoMask,
         {},
         {irq(2), X::kUsageFault},
         X::kUsageFault},
        {"SysTick before PendSV", 0, kNoMask, {}, {X::kPendSv, X::kSysTick}, X::kSysTick},
        {"a disabled IRQ is passed over", 0, kNoMask, {}, {irq(kDisabledIrq), irq(1)}, irq(1)},
        {"a disabled IRQ alone", 0, kNoMask, {}, {irq(kDisabledIrq)}, kNone},
        {"MemManage without its SHCSR enable", 0, kNoMask, {}, {X::kMemManage}, kNone},
        {"PRIMASK holds an IRQ", 0, kPrimask, {}, {irq(2)}, kNone},
        {"PRIMASK holds a priority-0 exception", 0, kPrimask, {}, {X::kSvCall}, kNone},
        {"PRIMASK lets the NMI through", 0, kPrimask, {}, {irq(2), X::kNmi}, X::kNmi},
        {"FAULTMASK holds even a priority-0 exception", 0, kFaultmask, {}, {X::kSvCall}, kNone},
        {"FAULTMASK lets the NMI through", 0, kFaultmask, {}, {X::kNmi}, X::kNmi},
        {"BASEPRI holds its own priority", 0, basepri(0x40), {}, {irq(0)}, kNone},
        {"BASEPRI lets a more urgent one through", 0, basepri(0x40), {}, {irq(0), irq(2)}, irq(2)},
        {"BASEPRI by group: 0x60 is in 0x40's group under PRIGROUP 5",
         5,
         basepri(0x40),
         {},
         {irq(1)},
         kNone},
        {"BASEPRI by group: 0x60 is less urgent than 0x40 under PRIGROUP 4",
         4,
         basepri(0x60),
         {},
         {irq(0)},
         irq(0)},
        {"an active handler is preempted by a more urgent group",
         0,
         kNoMask,
         {irq(1)},
         {irq(0)},
         irq(0)},
        {"the same group does not preempt (PRIGROUP 5)", 5, kNoMask, {irq(1)}, {irq(0)}, kNone},
        {"PRIGROUP 6 leaves one group bit: 0x20 and 0x60 are one group",
         6,
         kNoMask,
         {irq(1)},
         {irq(2)},
         kNone},
        {"PRIGROUP 6: 0x60 preempts 0x80", 6, kNoMask, {X::kSysTick}, {irq(1)}, irq(1)},
        {"an equal priority never preempts", 0, kNoMask, {irq(0)}, {irq(3)}, kNone},
        {"the most urgent of the nested handlers counts",
         0,
         kNoMask,
         {irq(2), X::kSysTick},
         {irq(0)},
         kNone},
        {"in HardFault only the NMI preempts", 0, kNoMask, {X::kHardFault}, {X::kSvCall}, kNone},
        {"the NMI preempts HardFault", 0, kNoMask, {X::kHardFault}, {X::kNmi}, X::kNmi},
        {"nothing preempts the NMI", 0, kNoMask, {X::kNmi}, {X::kNmi, irq(2)}, kNone},
    };
    for (const ChoiceCase& c : cases) {
        const std::vector<ActiveException> active = activeOf(c.active);
        const ExceptionChoice choice(fixture.state(c.priorityGroup, c.masks, active, c.pending));
        EXPECT_EQ(describe(choice.ready()), describe(c.taken)) << c.what;
    }
}

TEST(ExceptionChoiceTest, PrimaskHoldsTheChoiceButNotTheWakeUp) {
    const Fixture fixture;
    const std::vector<ActiveException> none;
    const ExceptionChoice masked(fixture.state(0, kPrimask, none, {irq(1)}));
    EXPECT_EQ(masked.ready(), kNone);
    EXPECT_EQ(masked.executionPriority(), 0);
    EXPECT_TRUE(masked.wouldPreemptWithoutPrimask());
    // BASEPRI and FAULTMASK still count for the wake-up.
    const ExceptionChoice based(fixture.state(0, {true, false, 0x40}, none, {irq(1)}));
    EXPECT_FALSE(based.wouldPreemptWithoutPrimask());
    const ExceptionChoice faulted(fixture.state(0, {true, true, 0}, none, {irq(2)}));
    EXPECT_FALSE(faulted.wouldPreemptWithoutPrimask());
}

struct SynchronousCase {
    const char* what;
    ExceptionMasks masks;
    std::vector<unsigned> active;
    unsigned exception;
    std::optional<unsigned> target;  // nullopt: lockup
};

TEST(ExceptionChoiceTest, ASynchronousExceptionEscalatesToHardFaultOrLocksUp) {
    const Fixture fixture;
    const std::vector<SynchronousCase> cases = {
        {"an enabled fault from thread mode", kNoMask, {}, X::kUsageFault, X::kUsageFault},
        {"a fault without its SHCSR enable", kNoMask, {}, X::kMemManage, X::kHardFault},
        {"a fault in its own handler", kNoMask, {X::kUsageFault}, X::kUsageFault, X::kHardFault},
        {"a fault in a more urgent handler", kNoMask, {irq(2)}, X::kUsageFault, X::kHardFault},
        {"an SVC from thread mode", kNoMask, {}, X::kSvCall, X::kSvCall},
        {"an SVC with PRIMASK set", kPrimask, {}, X::kSvCall, X::kHardFault},
        {"a fault no more urgent than BASEPRI",
         basepri(0x20),
         {irq(1)},
         X::kUsageFault,
         X::kHardFault},
        {"a debug event: the monitor is never enabled",
         kNoMask,
         {},
         X::kDebugMonitor,
         X::kHardFault},
        {"a fault in HardFault", kNoMask, {X::kHardFault}, X::kUsageFault, kNone},
        {"a fault in the NMI", kNoMask, {X::kNmi}, X::kBusFault, kNone},
        {"a fault with FAULTMASK set", kFaultmask, {}, X::kUsageFault, kNone},
    };
    for (const SynchronousCase& c : cases) {
        const std::vector<ActiveException> active = activeOf(c.active);
        const ExceptionChoice choice(fixture.state(0, c.masks, active, {}));
        EXPECT_EQ(describe(choice.synchronousTarget(c.exception)), describe(c.target)) << c.what;
    }
}

}  // namespace
}  // namespace board::testing
