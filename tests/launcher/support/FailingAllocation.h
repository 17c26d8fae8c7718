#pragma once

#include <cstddef>

namespace qbtest {

// Memory exhaustion on demand. A program that links this replaces the global operator new (and
// its deletes) with one that, while an object of this class lives, throws std::bad_alloc for
// the chosen requests and otherwise allocates as usual. For tests of out-of-memory paths only.
class FailingAllocation {
  public:
    // Fails every request of at least this many bytes.
    static FailingAllocation ofAtLeast(std::size_t bytes);
    // Fails only the request with this zero-based number, counted from now.
    static FailingAllocation onlyNumber(std::size_t index);

    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether a request has been failed since the object was made.
    bool fired() const;

  private:
    FailingAllocation() = default;
};

}  // namespace qbtest
