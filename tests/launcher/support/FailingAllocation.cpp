// Replaces the global allocation functions. Every variant that pairs with a plain delete is
// replaced, so memory never passes between this allocator and another (the sanitizers' included).
#include "FailingAllocation.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

struct Rule {
    std::size_t minimumSize = SIZE_MAX;  // fail requests of at least this size
    std::size_t countdown = SIZE_MAX;    // fail the request that finds this at zero
    bool fired = false;
};
Rule rule;

void* allocate(std::size_t size) {
    const bool failNow = size >= rule.minimumSize || rule.countdown == 0;
    // Counting down past zero wraps to SIZE_MAX, which means "no more".
    if (rule.countdown != SIZE_MAX) --rule.countdown;
    if (failNow) {
        rule.fired = true;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void* allocateNoThrow(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

namespace qbtest {

FailingAllocation FailingAllocation::ofAtLeast(std::size_t bytes) {
    rule = Rule{};
    rule.minimumSize = bytes;
    return FailingAllocation();
}

FailingAllocation FailingAllocation::onlyNumber(std::size_t index) {
    rule = Rule{};
    rule.countdown = index;
    return FailingAllocation();
}

FailingAllocation::~FailingAllocation() {
    rule = Rule{};
}

bool FailingAllocation::fired() const {
    return rule.fired;
}

}  // namespace qbtest

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
