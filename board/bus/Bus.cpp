#include "board/bus/Bus.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "board/engine/Emulator.h"

namespace board {
namespace {
// The engine maps whole 4 KiB pages, so regions are widened to this size when mapped.
constexpr std::uint32_t kPage = 0x1000;
}

Bus::Bus(Emulator& emulator, FaultSink& errors, const InstructionContext& context,
         BusListener& listener)
    : emulator_(emulator), errors_(errors), context_(context), listener_(listener) {}

Bus::~Bus() = default;

void Bus::attach(std::uint32_t base, std::uint32_t size, Peripheral& model) {
    attach(base, size, model, base);
}

void Bus::attach(std::uint32_t base, std::uint32_t size, Peripheral& model, std::uint32_t origin) {
    cuts_.clear();  // the pieces point into regions_, which may move now
    pieces_.clear();
    lastSize_ = 0;
    regions_.push_back({base, size, &model, origin});
}

// Regions that only partly overlap the range are left out.
std::vector<Range> Bus::attachedWithin(const Range& range) const {
    std::vector<Range> inside;
    for (const auto& region : regions_) {
        if (range.contains(region.base, region.size)) {
            inside.push_back({region.base, region.base + region.size});
        }
    }
    return inside;
}

// Call it once, after the last attach: pages from an earlier call are not removed, so a second
// call would ask the engine to map them again.
void Bus::map() {
    flatten();
    std::vector<std::uint32_t> bases;
    for (const auto& region : regions_) {
        // Covers each page the region touches. One of 0x1000 bytes at 0x40000800 needs the pages
        // at 0x40000000 and 0x40001000. Regions may share a page, hence the removal of duplicates
        // below.
        for (std::uint32_t page = region.base & ~(kPage - 1); page < region.base + region.size;
             page += kPage) {
            bases.push_back(page);
        }
    }
    std::sort(bases.begin(), bases.end());
    bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
    // Neighbouring pages become one mapping: a large model (a bit-band alias) would otherwise
    // cost the engine hundreds of regions.
    for (std::size_t first = 0; first < bases.size();) {
        std::size_t next = first + 1;
        while (next < bases.size() && bases[next] == bases[next - 1] + kPage) ++next;
        const auto size = static_cast<std::uint32_t>((next - first) * kPage);
        // The engine keeps a raw pointer to this Page for its callbacks. Allocating each one
        // separately keeps its address fixed while pages_ grows.
        pages_.push_back(std::make_unique<Page>(Page{this, bases[first], size}));
        emulator_.mapMmio(bases[first], size, &Bus::onRead, &Bus::onWrite, pages_.back().get());
        first = next;
    }
}

void Bus::resetModels() {
    // A model attached through several regions is reset once for each, so reset must bear
    // repeating.
    for (const auto& region : regions_) region.model->reset();
}

void Bus::resetModelsExcept(std::initializer_list<const Peripheral*> kept) {
    for (const auto& region : regions_) {
        if (std::find(kept.begin(), kept.end(), region.model) == kept.end()) region.model->reset();
    }
}

std::uint64_t Bus::onRead(uc_struct*, std::uint64_t offset, unsigned size, void* context) {
    auto* page = static_cast<Page*>(context);
    // The engine gives the offset from the start of the merged mapping, not from the 4 KiB page or
    // the region.
    return page->bus->guestRead(page->base + static_cast<std::uint32_t>(offset), size);
}

void Bus::onWrite(uc_struct*, std::uint64_t offset, unsigned size, std::uint64_t value,
                  void* context) {
    auto* page = static_cast<Page*>(context);
    page->bus->guestWrite(page->base + static_cast<std::uint32_t>(offset), size,
                          static_cast<std::uint32_t>(value));
}

void Bus::flatten() {
    cuts_.clear();
    pieces_.clear();
    lastSize_ = 0;
    for (const auto& region : regions_) {
        cuts_.push_back(region.base);
        // A region that reaches the top of the address space ends there, without a cut.
        if (region.base + region.size > region.base) cuts_.push_back(region.base + region.size);
    }
    std::sort(cuts_.begin(), cuts_.end());
    cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
    for (const std::uint32_t cut : cuts_) pieces_.push_back(smallestHolding(cut));
}

const Bus::Region* Bus::lookUp(std::uint32_t address) const {
    if (cuts_.empty()) return smallestHolding(address);
    const auto after = std::upper_bound(cuts_.begin(), cuts_.end(), address);
    if (after == cuts_.begin()) return nullptr;  // below every region
    // The last piece reaches the top of the address space.
    const std::uint64_t end = after == cuts_.end() ? std::uint64_t{1} << 32 : *after;
    lastBegin_ = *std::prev(after);
    lastSize_ = end - lastBegin_;
    lastPiece_ = pieces_[static_cast<std::size_t>(after - cuts_.begin()) - 1];
    return lastPiece_;
}

const Bus::Region* Bus::smallestHolding(std::uint32_t address) const {
    const Region* found = nullptr;
    for (const auto& region : regions_) {
        // The subtraction is unsigned: an address below the base wraps to a large number and fails
        // the test. Between regions of equal size the one attached first wins.
        if (address - region.base < region.size &&
            (found == nullptr || region.size < found->size)) {
            found = &region;
        }
    }
    return found;
}

Bus::Served Bus::dispatch(const Access& access) {
    // One object returned on every path, built in place: a move of it would copy its string.
    Served served;
    const Region* region = find(access.address);
    if (region == nullptr) {
        served.refused = Refused::NoRegister;
        served.refusal = "no peripheral is modelled at this address";
        return served;
    }
    // A model may reach the bus again inside its access (a bit-band alias): a refusal the outer
    // access has made already waits aside meanwhile, so each access gets its own.
    if (refusal_.kind != Refused::No) {
        Refusal outer = std::exchange(refusal_, Refusal{});
        serve(*region, access, served);
        refusal_ = std::move(outer);
        return served;
    }
    serve(*region, access, served);
    return served;
}

void Bus::serve(const Region& region, const Access& access, Served& served) {
    const std::uint32_t offset = access.address - region.origin;
    if (access.write) {
        region.model->write(offset, access);
        served.value = access.value;
    } else {
        served.value = region.model->read(offset, access);
    }
    if (refusal_.kind != Refused::No) takeRefusal(served);
}

void Bus::takeRefusal(Served& served) {
    served.refused = refusal_.kind;
    served.refusal = std::move(refusal_.reason);
    refusal_ = Refusal{};
}

void Bus::reportToGuest(const Access& access, const Served& served) {
    if (served.refused != Refused::No) {
        errors_.refusedAccess(access, served.refusal, registerName(access.address));
    }
}

std::uint32_t Bus::guestRead(std::uint32_t address, unsigned bytes) {
    Access access{address, bytes * 8, false, 0, context_.pc, context_.cycle};
    const Served served = dispatch(access);
    reportToGuest(access, served);
    access.value = served.value;
    // The record is built only for a log that keeps it: every access passes here.
    if (log_.enabled())
        log_.add({access.cycle, access.pc, false, address, access.width, access.value});
    listener_.afterGuestAccess(access);
    return access.value;
}

void Bus::guestWrite(std::uint32_t address, unsigned bytes, std::uint32_t value) {
    const Access access{address, bytes * 8, true, value, context_.pc, context_.cycle};
    if (log_.enabled()) log_.add({access.cycle, access.pc, true, address, access.width, value});
    reportToGuest(access, dispatch(access));
    listener_.afterGuestAccess(access);
}

Bus::DebugResult Bus::debugRead(std::uint32_t address, unsigned bytes) {
    const Access access{
        address, bytes * 8, false, 0, context_.pc, context_.cycle, Access::Origin::Debugger};
    Served served = dispatch(access);
    return {served.value, served.refused, std::move(served.refusal)};
}

Bus::DebugResult Bus::debugWrite(std::uint32_t address, unsigned bytes, std::uint32_t value) {
    const Access access{
        address, bytes * 8, true, value, context_.pc, context_.cycle, Access::Origin::Debugger};
    Served served = dispatch(access);
    if (served.refused == Refused::No) listener_.afterGuestAccess(access);
    return {value, served.refused, std::move(served.refusal)};
}

// Answers for mapped pages, not regions: an address in a gap between regions on the same page is
// covered too, and nothing is before map.
bool Bus::covers(std::uint32_t address) const {
    return std::any_of(pages_.begin(), pages_.end(), [address](const auto& entry) {
        return address - entry->base < entry->size;
    });
}

std::string Bus::registerName(std::uint32_t address) const {
    const Region* region = find(address);
    if (region == nullptr) return {};
    const std::string name = region->model->registerName(address - region->origin);
    return name.empty() ? std::string{} : region->model->name() + " " + name;
}

}  // namespace board
