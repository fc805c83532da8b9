// A block of memory held back while the host runs, given up the first time an
// allocation fails. Code that allocates where it cannot throw, such as a JSON
// value's destructor (which flattens its children onto a heap-allocated
// stack), would otherwise end the process when memory runs out, not with the
// out-of-memory exit status. With the reserve, the allocation that failed is
// retried in the memory given up, the run goes on to the next point where it
// can stop (MemoryRanOut), and the host ends with its out-of-memory status.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace host {

class MemoryReserve {
  public:
    // Allocates the reserve (from malloc, beside operator new's own
    // accounting, which a test's replaced operator new keeps) and installs the new-handler that
    // gives it up; throws std::bad_alloc when even the reserve cannot be had. One at a time: the
    // new-handler is the process's own.
    explicit MemoryReserve(std::size_t bytes);
    ~MemoryReserve();
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    // Whether an allocation has failed since the reserve was made.
    bool ranOut() const { return block_ == nullptr; }

  private:
    static void GiveUp();

    struct Free {
        void operator()(char* block) const { std::free(block); }
    };
    std::unique_ptr<char, Free> block_;
    std::new_handler previous_ = nullptr;
};

// Whether memory has run out under the reserve in place, if any.
bool MemoryRanOut();

// Throws std::bad_alloc when memory has run out: at the points where the host
// can stop a run (between modules, before a file is replaced).
void StopIfMemoryRanOut();

}  // namespace host
