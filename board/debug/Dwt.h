// The data watchpoint and trace unit (DWT): its control register, the cycle counter and four
// comparators.
//
// Modelled: CTRL with NUMCOMP 4 and the flags of what the board does not have (NOTRCPKT: no
// trace packets, NOEXTTRIG: no external match outputs, NOPRFCNT: no profiling counters); its
// CYCCNTENA and the packet-timing fields (POSTPRESET, POSTINIT, CYCTAP, SYNCTAP) are stored.
// CYCCNT counts the board's processor cycles while CTRL.CYCCNTENA and DEMCR.TRCENA are both set
// (setTraceEnabled), wraps at 32 bits and can be written. The comparators' COMP, MASK (5 bits)
// and FUNCTION registers; a FUNCTION of 5, 6 or 7 makes the comparator a watchpoint on reads,
// writes or both of the 2^MASK bytes at COMP with its low MASK bits ignored, which watchpoints()
// lists for the halting side (the change listener hears of every write to a comparator).
// MATCHED is set by noteMatch() and cleared when the debug port reads FUNCTION (takeFunction).
// DEVARCH (0xFBC) reads 0: an ARMv7-M DWT has none, but debuggers look for it. The component's
// peripheral and component IDs.
// Not modelled (stop the run, or refuse a debugger's access): the other comparator functions
// (PC match, data value and cycle matches, trace), the profiling and trace enables in CTRL
// (PCSAMPLENA, EXCTRCENA, the event counter enables), the profiling counters and PCSR.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "board/bus/Peripheral.h"

namespace board {

class Dwt final : public Peripheral {
  public:
    static constexpr std::uint32_t kBase = 0xE0001000;
    static constexpr std::uint32_t kSize = 0x1000;
    static constexpr unsigned kComparators = 4;
    // Register map (offsets from kBase), all 32-bit.
    static constexpr std::uint32_t kCtrl = 0x000;
    static constexpr std::uint32_t kCyccnt = 0x004;
    static constexpr std::uint32_t kComp0 = 0x020;  // COMPn, MASKn, FUNCTIONn at 0x20 + 16n
    static constexpr std::uint32_t kComparatorStride = 0x10;
    static constexpr std::uint32_t kDevArch = 0xFBC;
    // CTRL fields.
    static constexpr std::uint32_t kNumComp = std::uint32_t{kComparators} << 28;
    static constexpr std::uint32_t kNoTrcPkt = 1u << 27, kNoExtTrig = 1u << 26;
    static constexpr std::uint32_t kNoCycCnt = 1u << 25, kNoPrfCnt = 1u << 24;
    static constexpr std::uint32_t kCtrlFixed = kNumComp | kNoTrcPkt | kNoExtTrig | kNoPrfCnt;
    static constexpr std::uint32_t kCycCntEna = 1u << 0;
    static constexpr std::uint32_t kPacketTiming = 0xFFEu;       // POSTPRESET to SYNCTAP
    static constexpr std::uint32_t kTraceEnables = 0x007F1000u;  // PCSAMPLENA, EXCTRCENA, ...
    // Comparator fields.
    static constexpr std::uint32_t kMaskBits = 0x1F;
    static constexpr std::uint32_t kFunctionField = 0xF;
    static constexpr std::uint32_t kFunctionWritable = 0x000FFDBF;  // all but LNK1ENA, MATCHED
    static constexpr std::uint32_t kWatchRead = 5, kWatchWrite = 6, kWatchAccess = 7;
    static constexpr std::uint32_t kMatched = 1u << 24;
    // EMITRANGE, CYCMATCH, DATAVMATCH: a watchpoint with any of them is not modelled.
    static constexpr std::uint32_t kMatchModifiers = (1u << 5) | (1u << 7) | (1u << 8);

    // An enabled watchpoint comparator.
    struct Watch {
        unsigned comparator = 0;
        std::uint32_t address = 0;
        std::uint64_t size = 0;  // up to 2^31 bytes
        bool reads = false, writes = false;
    };

    explicit Dwt(FaultSink& faults) : Peripheral("DWT", faults) {}

    std::uint32_t read(std::uint32_t offset, const Access& access) override;
    void write(std::uint32_t offset, const Access& access) override;
    void reset() override;
    std::string registerName(std::uint32_t offset) const override;

    // DEMCR.TRCENA, from the debug registers: the counter counts only with it.
    void setTraceEnabled(bool enabled, Cycles at);
    std::uint32_t cycleCount(Cycles at) const;

    std::vector<Watch> watchpoints() const;
    // Called after every write to a comparator.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }
    // The comparator's watchpoint matched: MATCHED until FUNCTION is next read by the debug port.
    void noteMatch(unsigned comparator) { comparators_.at(comparator).function |= kMatched; }
    // FUNCTIONn as the debug port's read sees it, which clears MATCHED.
    std::uint32_t takeFunction(unsigned comparator);

  private:
    struct Comparator {
        std::uint32_t comp = 0, mask = 0, function = 0;
    };
    bool counting() const { return traceEnabled_ && (ctrl_ & kCycCntEna) != 0; }
    // Freezes the counter at `at`, before a change of what makes it count.
    void freeze(Cycles at);
    void writeComparator(std::uint32_t offset, const Access& access);

    std::uint32_t ctrl_ = 0;  // the writable bits
    bool traceEnabled_ = false;
    std::uint32_t count_ = 0;  // CYCCNT at anchor_
    Cycles anchor_ = 0;
    std::array<Comparator, kComparators> comparators_{};
    std::function<void()> listener_;
};

}  // namespace board
