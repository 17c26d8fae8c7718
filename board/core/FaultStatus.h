// The fault status registers the exception unit keeps: CFSR (MMFSR, BFSR and UFSR in one word),
// HFSR, MMFAR and BFAR, and the CFSR bit each kind of fault sets.
#pragma once

#include <cstdint>

#include "board/core/Fault.h"

namespace board {

struct FaultStatus {
    // CFSR: MMFSR in bits 7:0.
    static constexpr std::uint32_t kIaccViol = 1u << 0, kDaccViol = 1u << 1;
    static constexpr std::uint32_t kMUnstkErr = 1u << 3, kMStkErr = 1u << 4;
    static constexpr std::uint32_t kMlspErr = 1u << 5, kMmarValid = 1u << 7;
    // BFSR in bits 15:8.
    static constexpr std::uint32_t kIBusErr = 1u << 8, kPreciseErr = 1u << 9;
    static constexpr std::uint32_t kImpreciseErr = 1u << 10, kUnstkErr = 1u << 11;
    static constexpr std::uint32_t kStkErr = 1u << 12, kLspErr = 1u << 13;
    static constexpr std::uint32_t kBfarValid = 1u << 15;
    // UFSR in bits 31:16.
    static constexpr std::uint32_t kUndefInstr = 1u << 16, kInvState = 1u << 17;
    static constexpr std::uint32_t kInvPc = 1u << 18, kNoCp = 1u << 19;
    static constexpr std::uint32_t kUnaligned = 1u << 24, kDivByZero = 1u << 25;
    static constexpr std::uint32_t kCfsrImplemented = 0x030FBFBB;
    // HFSR.
    static constexpr std::uint32_t kVectTbl = 1u << 1, kForced = 1u << 30;
    static constexpr std::uint32_t kDebugEvt = 1u << 31;
    static constexpr std::uint32_t kHfsrImplemented = kVectTbl | kForced | kDebugEvt;

    std::uint32_t cfsr = 0;
    std::uint32_t hfsr = 0;
    std::uint32_t mmfar = 0;  // UNKNOWN at reset on the device; 0 here
    std::uint32_t bfar = 0;

    // Records a fault: its CFSR bit, and its data address with the VALID bit where it has one.
    void record(const Fault& fault);
};

// The CFSR bit of a kind of fault.
std::uint32_t cfsrBit(FaultKind kind);
// The exception that handles a kind: 4 memory management, 5 bus, 6 usage, 12 debug monitor.
unsigned faultException(FaultKind kind);
// "undefined instruction (UNDEFINSTR)", for messages.
const char* faultName(FaultKind kind);

}  // namespace board
