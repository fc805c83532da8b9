#include "tests/support/replaced_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// Kept out of line: inlined into operator delete, std::free would meet the
// program's `new` expressions and draw GCC's mismatched-new-delete warning.
[[gnu::noinline]] void* Allocate(std::size_t size) {
    if (!testsupport::AllowAllocation(size)) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void Free(void* pointer) {
    if (pointer == nullptr) return;
    testsupport::NoteDeallocation();
    std::free(pointer);
}

}  // namespace

void* operator new(std::size_t size) {
    void* pointer = Allocate(size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}
void* operator new[](std::size_t size) {
    void* pointer = Allocate(size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
