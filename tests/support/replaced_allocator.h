// The global operator new and delete of a test program, replaced so that the
// program can watch or refuse its allocations. A program that lists
// replaced_allocator.cpp among its sources defines the two hooks below; the
// file is not part of the support library, since every program would then get
// the replacement.
#pragma once

#include <cstddef>

namespace testsupport {

// Asked before each allocation through operator new, from any thread that
// allocates; false makes the allocation fail (bad_alloc, or null for the
// nothrow forms).
bool AllowAllocation(std::size_t size);

// Told of each non-null pointer freed through operator delete.
void NoteDeallocation();

}  // namespace testsupport
