// The debug port behind a JTAG-DP: CTRL/STAT, SELECT and RDBUFF, and the transactions that the
// DPACC and APACC scans carry to them and to the one memory access port.
//
// A scan of DPACC or APACC is one transaction in two halves. At Capture-DR the port answers the
// previous transaction: OK/FAULT with its read data, or WAIT while an access port access is still
// outstanding (the memory answered busy, and has been asked again once per TCK cycle since) (then
// the request shifted in during this scan is dropped, and the debugger must send it again). At
// Update-DR the port starts the request shifted in, unless it answered WAIT. JTAG has no FAULT
// answer of its own: a failed access sets STICKYERR in CTRL/STAT, and while any sticky flag is set,
// access port requests are dropped, until the debugger clears the flag.
//
// Modelled: the debug and system power-up handshakes and the debug reset handshake (each ACK
// follows its REQ at once: the domains are always powered), ORUNDETECT with STICKYORUN, READOK,
// SELECT's APSEL and APBANKSEL (only access port 0 exists; the others read as zero, which is
// how a debugger finds the end of the list), RDBUFF and ABORT.
//
// The read result a scan shifts out is a buffer that only reads fill: after a write, or a read
// of RDBUFF (which starts no access port access), the next scan shifts out the last read's data
// again. A debugger that was answered WAIT counts on this: it clears the sticky overrun with a
// CTRL/STAT write, then collects the outstanding read with RDBUFF.
//
// Not modelled: pushed compare and verify (TRNMODE, TRNCNT and MASKLANE are kept for reading
// back and change nothing, so STICKYCMP is never set), the write-data error of wire protocols.
//
// How unclear points were read: the sticky flags clear by writing one to them in CTRL/STAT, as
// a JTAG-DP does; the clear bits of ABORT (defined for the serial-wire port only) clear them too.
// An access port request while CDBGPWRUPACK is low does not reach the access port and sets
// STICKYERR, as the access ports sit in the debug power domain.
#pragma once

#include <cstdint>
#include <optional>

#include "jtag/AhbAp.h"

namespace jtag {

// The acknowledgement a JTAG-DP shifts out in bits 2:0 of a DPACC or APACC scan.
enum class Ack : std::uint8_t { Wait = 0b001, OkFault = 0b010 };

enum class AccessTarget : std::uint8_t { DebugPort, AccessPort };

// What Capture-DR loads into the 35-bit DPACC/APACC register.
struct ScanCapture {
    Ack ack;
    std::uint32_t readResult;  // data of the last read (see above)
};

// What a DPACC/APACC scan shifted in: A[3:2] as `address` (0..3), RnW, and the data to write.
struct ScanRequest {
    AccessTarget target;
    std::uint8_t address;
    bool read;
    std::uint32_t data;
};

class DebugPort {
  public:
    // Debug port register addresses (A[3:2] << 2).
    static constexpr std::uint8_t kCtrlStat = 0x4;
    static constexpr std::uint8_t kSelect = 0x8;
    static constexpr std::uint8_t kRdBuff = 0xC;

    // CTRL/STAT bits.
    static constexpr std::uint32_t kOrunDetect = 1u << 0;
    static constexpr std::uint32_t kStickyOrun = 1u << 1;
    static constexpr std::uint32_t kTrnModeMask = 0x3u << 2;
    static constexpr std::uint32_t kStickyCmp = 1u << 4;
    static constexpr std::uint32_t kStickyErr = 1u << 5;
    static constexpr std::uint32_t kReadOk = 1u << 6;
    static constexpr std::uint32_t kMaskLaneMask = 0xFu << 8;
    static constexpr std::uint32_t kTrnCntMask = 0xFFFu << 12;
    static constexpr std::uint32_t kCdbgRstReq = 1u << 26;
    static constexpr std::uint32_t kCdbgRstAck = 1u << 27;
    static constexpr std::uint32_t kCdbgPwrUpReq = 1u << 28;
    static constexpr std::uint32_t kCdbgPwrUpAck = 1u << 29;
    static constexpr std::uint32_t kCsysPwrUpReq = 1u << 30;
    static constexpr std::uint32_t kCsysPwrUpAck = 1u << 31;
    static constexpr std::uint32_t kStickyFlags = kStickyOrun | kStickyCmp | kStickyErr;

    // SELECT fields.
    static constexpr std::uint32_t kApSelShift = 24;
    static constexpr std::uint32_t kApBankSelMask = 0xF0;

    // ABORT bits.
    static constexpr std::uint32_t kDapAbort = 1u << 0;
    static constexpr std::uint32_t kStkCmpClr = 1u << 1;
    static constexpr std::uint32_t kStkErrClr = 1u << 2;
    static constexpr std::uint32_t kWdErrClr = 1u << 3;
    static constexpr std::uint32_t kOrunErrClr = 1u << 4;

    explicit DebugPort(AhbAp& accessPort) : accessPort_(accessPort) {}

    // One TCK cycle: an outstanding access port access is tried again (the access port works
    // while the probe clocks, so a probe that idles long enough in Run-Test/Idle sees no WAIT).
    void clock();

    // Capture-DR of a DPACC or APACC scan: WAIT while an access is outstanding, else the answer.
    ScanCapture capture();

    // Update-DR of the same scan: starts `request` unless capture() answered WAIT.
    void update(const ScanRequest& request);

    // Update-DR of an ABORT scan: `data` is what was shifted into ABORT's data field.
    void abort(std::uint32_t data);

    // CTRL/STAT as a read would see it, for tests and messages.
    std::uint32_t ctrlStat() const { return ctrlStat_; }

  private:
    struct PendingAccess {
        std::uint8_t reg;
        bool read;
        std::uint32_t data;
    };

    void accessDebugPort(const ScanRequest& request);
    void writeCtrlStat(std::uint32_t value);
    void accessAccessPort(const ScanRequest& request);
    // Tries the access once; false while the memory is busy.
    bool tryAccess(const PendingAccess& access);

    AhbAp& accessPort_;
    std::uint32_t ctrlStat_ = 0;
    std::uint32_t select_ = 0;
    std::uint32_t readResult_ = 0;
    std::optional<PendingAccess> pending_;
    bool answeredWait_ = false;
};

}  // namespace jtag
