#include "board/run/EngineReports.h"

#include <algorithm>
#include <utility>

#include "board/bus/RamGuard.h"
#include "board/engine/EngineException.h"
#include "board/models/DeviceMap.h"
#include "board/run/FaultDetection.h"
#include "board/run/StopLatch.h"

namespace board {

std::string describeEngineException(std::uint32_t number) {
    return std::string(engineExceptionName(number)) + " (engine exception " +
           std::to_string(number) + "): not modelled by the board";
}

EngineReports::EngineReports(Emulator& emulator, const InstructionContext& context, RamGuard& guard,
                             Range ram, StopLatch& latch)
    : emulator_(emulator), context_(context), guard_(guard), ram_(ram), latch_(latch) {
    emulator.hookInvalidMemory<&EngineReports::onInvalidMemory>(*this);
    emulator.hookInvalidInstruction<&EngineReports::onInvalidInstruction>(*this);
}

void EngineReports::guardRam() {
    protectPages();
}

void EngineReports::watchWrites(std::vector<Range> ranges, WatchedWrite onWrite) {
    watchedWrites_ = std::move(ranges);
    onWatchedWrite_ = std::move(onWrite);
    protectPages();
}

bool EngineReports::pageGuarded(std::uint32_t page, std::uint32_t size) const {
    const bool allWritable =
        std::any_of(guard_.data().begin(), guard_.data().end(),
                    [&](const Range& data) { return data.contains(page, size); });
    const bool watched =
        std::any_of(watchedWrites_.begin(), watchedWrites_.end(), [&](const Range& range) {
            return range.begin < std::uint64_t{page} + size && page < range.end;
        });
    return !allWritable || watched;
}

void EngineReports::protectPages() {
    const std::uint32_t page = emulator_.pageSize();
    const std::size_t pages = (ram_.end - ram_.begin) / page;
    guardedPages_.resize(pages, false);
    std::vector<bool> wanted(pages);
    for (std::size_t at = 0; at < pages; ++at) {
        wanted[at] = pageGuarded(ram_.begin + static_cast<std::uint32_t>(at) * page, page);
    }
    // One call per run of pages that change to the same state: the engine splits its mapping at
    // every change of permissions.
    for (std::size_t at = 0; at < pages;) {
        if (wanted[at] == guardedPages_[at]) {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < pages && wanted[end] == wanted[at] && guardedPages_[end] != wanted[at]) ++end;
        emulator_.protect(ram_.begin + static_cast<std::uint32_t>(at) * page,
                          static_cast<std::uint32_t>(end - at) * page,
                          wanted[at] ? UC_PROT_READ | UC_PROT_EXEC : UC_PROT_ALL);
        at = end;
    }
    guardedPages_ = std::move(wanted);
}

Access EngineReports::accessOf(const MemoryEvent& event, bool write) const {
    return Access{event.address, event.size * 8, write, event.value, context_.pc, context_.cycle};
}

bool EngineReports::onInvalidInstruction() {
    // After an interworking branch to an even address the engine reports the target as
    // invalid without a code hook for it: the Thumb bit tells the two apart.
    constexpr std::uint32_t kThumb = 1u << 24;
    if ((emulator_.reg(UC_ARM_REG_XPSR) & kThumb) == 0) {
        latch_.raiseFault(invalidState(emulator_.reg(UC_ARM_REG_PC) & ~1u));
    } else {
        latch_.raiseFault(undefinedInstruction(context_.pc));
    }
    return false;  // the engine stops
}

bool EngineReports::onInvalidMemory(const MemoryEvent& event) {
    const bool write = event.type == UC_MEM_WRITE_UNMAPPED || event.type == UC_MEM_WRITE_PROT;
    const Access access = accessOf(event, write);
    switch (event.type) {
        case UC_MEM_WRITE_PROT:
            if (ram_.contains(event.address, event.size)) return guardedRamWrite(event);
            latch_.guestError(access, "flash is not writable by stores");
            break;
        case UC_MEM_FETCH_UNMAPPED:
        case UC_MEM_FETCH_PROT:
            if (std::optional<Fault> fault = fetchFault(access.address)) {
                latch_.raiseFault(std::move(*fault));
            } else {
                latch_.guestError("instruction fetch from " + hex(access.address) + ", " +
                                  boardGap(access));
            }
            break;
        default:
            if (std::optional<Fault> fault =
                    dataAccessFault(access.address, event.size, write, access.pc)) {
                latch_.raiseFault(std::move(*fault));
            } else {
                latch_.guestError(access, "nothing is mapped at this address, " + boardGap(access));
            }
            break;
    }
    return false;
}

std::string EngineReports::boardGap(const Access& access) {
    return std::string("where the device has ") + DeviceMap::areaOf(access.address).name +
           " and the board models nothing (a gap of the board, not a fault of the program)";
}

bool EngineReports::guardedRamWrite(const MemoryEvent& event) {
    // A watchpoint hears of the store first, as an engine hook (called before the engine's own
    // checks) would.
    if (onWatchedWrite_ &&
        std::any_of(watchedWrites_.begin(), watchedWrites_.end(),
                    [&](const Range& range) { return range.contains(event.address); })) {
        onWatchedWrite_(event);
    }
    if (!guard_.write(event.address, event.size)) {
        latch_.guestError(accessOf(event, true), "RAM outside the image's variables and its stack");
    }
    // The engine drops the store; the board makes it (little-endian, as the core and the host
    // both are) and drops what the engine translated there, if code ever ran outside flash.
    const std::uint64_t value = event.wide;
    emulator_.write(event.address, &value, std::min<std::size_t>(event.size, sizeof value));
    if (context_.ranOutsideFlash) emulator_.forgetCode(event.address, event.size);
    return true;
}

}  // namespace board
