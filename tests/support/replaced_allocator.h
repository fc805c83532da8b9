// The global operator new and delete of a test program, replaced so that a
// test can count its allocations or make one fail. Only a program that lists
// replaced_allocator.cpp among its sources gets the replacement; it is not in
// the support library, since every program would then get it.
#pragma once

#include <cstddef>

namespace testsupport {

// Allocations and frees (of pointers other than null) while counting was on.
struct HeapCounts {
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
};

// Counts from zero until StopCountingAllocations, which answers the counts.
void StartCountingAllocations();
HeapCounts StopCountingAllocations();

// Armed, the next allocation that takes the bytes allocated since arming
// beyond `budget` fails, once: as when memory runs out and what the failed
// work held is released on the way out. Disarming answers whether one failed.
void FailAllocationBeyond(std::size_t budget);
bool DisarmAllocationFailure();

}  // namespace testsupport
