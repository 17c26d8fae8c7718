#include "jtag/DebugPort.h"

namespace jtag {
namespace {

// The CTRL/STAT bits a write sets as given; the sticky flags are write-one-to-clear, the ACKs
// and READOK are the port's own.
constexpr std::uint32_t kCtrlStatWritable = DebugPort::kOrunDetect | DebugPort::kTrnModeMask |
                                            DebugPort::kMaskLaneMask | DebugPort::kTrnCntMask |
                                            DebugPort::kCdbgRstReq | DebugPort::kCdbgPwrUpReq |
                                            DebugPort::kCsysPwrUpReq;

}  // namespace

void DebugPort::clock() {
    if (pending_ && tryAccess(*pending_)) pending_.reset();
}

ScanCapture DebugPort::capture() {
    answeredWait_ = false;
    if (pending_) {
        // Overrun detection turns a WAIT into a sticky overrun, which drops later requests.
        if ((ctrlStat_ & kOrunDetect) != 0) ctrlStat_ |= kStickyOrun;
        answeredWait_ = true;
        return {Ack::Wait, 0};
    }
    return {Ack::OkFault, readResult_};
}

void DebugPort::update(const ScanRequest& request) {
    if (answeredWait_) return;
    if (request.target == AccessTarget::DebugPort) {
        accessDebugPort(request);
    } else {
        accessAccessPort(request);
    }
}

void DebugPort::abort(std::uint32_t data) {
    if ((data & kDapAbort) != 0) pending_.reset();
    if ((data & kStkCmpClr) != 0) ctrlStat_ &= ~kStickyCmp;
    if ((data & kStkErrClr) != 0) ctrlStat_ &= ~kStickyErr;
    if ((data & kOrunErrClr) != 0) ctrlStat_ &= ~kStickyOrun;
    // kWdErrClr: the write-data error does not exist on JTAG, so there is nothing to clear.
}

void DebugPort::accessDebugPort(const ScanRequest& request) {
    const std::uint8_t reg = static_cast<std::uint8_t>(request.address << 2);
    if (request.read) {
        switch (reg) {
            case kCtrlStat:
                readResult_ = ctrlStat_;
                break;
            case kSelect:
                readResult_ = select_;
                break;
            case kRdBuff:
                break;  // collects the last result again, starting nothing
            default:
                readResult_ = 0;
                break;  // the reserved address 0 reads as zero
        }
        return;
    }
    switch (reg) {
        case kCtrlStat:
            writeCtrlStat(request.data);
            break;
        case kSelect:
            select_ = request.data;
            break;
        default:
            break;  // RDBUFF and address 0 ignore writes
    }
}

void DebugPort::writeCtrlStat(std::uint32_t value) {
    const std::uint32_t sticky = (ctrlStat_ & kStickyFlags) & ~(value & kStickyFlags);
    std::uint32_t next = (value & kCtrlStatWritable) | sticky | (ctrlStat_ & kReadOk);
    // Each domain is always powered and resets at once, so each ACK follows its REQ.
    if ((next & kCdbgPwrUpReq) != 0) next |= kCdbgPwrUpAck;
    if ((next & kCsysPwrUpReq) != 0) next |= kCsysPwrUpAck;
    if ((next & kCdbgRstReq) != 0) next |= kCdbgRstAck;
    ctrlStat_ = next;
}

void DebugPort::accessAccessPort(const ScanRequest& request) {
    if ((ctrlStat_ & kStickyFlags) != 0) return;  // dropped until the debugger clears the flag
    if ((ctrlStat_ & kCdbgPwrUpAck) == 0) {
        ctrlStat_ |= kStickyErr;
        return;
    }
    if ((select_ >> kApSelShift) != 0) {
        if (request.read) readResult_ = 0;  // no access port there: reads as zero
        return;
    }
    const PendingAccess access{static_cast<std::uint8_t>((select_ & kApBankSelMask) |
                                                         (std::uint32_t{request.address} << 2)),
                               request.read, request.data};
    if (!tryAccess(access)) pending_ = access;
}

bool DebugPort::tryAccess(const PendingAccess& access) {
    std::uint32_t value = 0;
    const MemoryStatus status = access.read ? accessPort_.read(access.reg, value)
                                            : accessPort_.write(access.reg, access.data);
    switch (status) {
        case MemoryStatus::Busy:
            return false;
        case MemoryStatus::Ok:
            if (access.read) {
                readResult_ = value;
                ctrlStat_ |= kReadOk;
            }
            return true;
        case MemoryStatus::Fault:
            ctrlStat_ |= kStickyErr;
            if (access.read) ctrlStat_ &= ~kReadOk;
            readResult_ = 0;
            return true;
    }
    return true;
}

}  // namespace jtag
