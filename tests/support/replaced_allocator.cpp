#include "tests/support/replaced_allocator.h"

#include <cstdlib>
#include <new>

namespace testsupport {

namespace {

// What the test asked of the allocator. One set for the program, since the
// operators it serves are the program's own.
struct AllocatorWatch {
    bool counting = false;
    HeapCounts counts;
    bool armed = false;
    bool failed = false;
    std::size_t budget = 0;
    std::size_t spent = 0;
};

AllocatorWatch& Watch() {
    static AllocatorWatch watch;
    return watch;
}

}  // namespace

void StartCountingAllocations() {
    Watch().counts = HeapCounts{};
    Watch().counting = true;
}

HeapCounts StopCountingAllocations() {
    Watch().counting = false;
    return Watch().counts;
}

void FailAllocationBeyond(std::size_t budget) {
    Watch().spent = 0;
    Watch().budget = budget;
    Watch().failed = false;
    Watch().armed = true;
}

bool DisarmAllocationFailure() {
    Watch().armed = false;
    return Watch().failed;
}

}  // namespace testsupport

namespace {

using testsupport::Watch;

// Kept out of line: inlined into operator delete, std::free would meet the
// program's `new` expressions and draw GCC's mismatched-new-delete warning.
[[gnu::noinline]] void* Allocate(std::size_t size) {
    testsupport::AllocatorWatch& watch = Watch();
    if (watch.counting) ++watch.counts.allocations;
    if (watch.armed) {
        watch.spent += size;
        if (watch.spent > watch.budget) {
            watch.armed = false;
            watch.failed = true;
            return nullptr;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void Free(void* pointer) {
    if (pointer == nullptr) return;
    if (Watch().counting) ++Watch().counts.deallocations;
    std::free(pointer);
}

// As the library's operator new: a failed allocation calls the new-handler,
// if there is one, and is tried again once it returns.
void* AllocateOrThrow(std::size_t size) {
    for (;;) {
        void* pointer = Allocate(size);
        if (pointer != nullptr) return pointer;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
// As the library's: the throwing form's null when it throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return AllocateOrThrow(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return AllocateOrThrow(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
