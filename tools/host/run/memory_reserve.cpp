#include "tools/host/run/memory_reserve.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace host {

namespace {

// The reserve in place: a new-handler is a plain function, with no argument
// to carry it.
MemoryReserve* current = nullptr;

}  // namespace

MemoryReserve::MemoryReserve(std::size_t bytes) : block_(static_cast<char*>(std::malloc(bytes))) {
    if (block_ == nullptr) throw std::bad_alloc();
    // Touched, so that the pages are the process's own before they are needed.
    for (std::size_t offset = 0; offset < bytes; offset += 4096) block_.get()[offset] = 0;
    current = this;
    previous_ = std::set_new_handler(&MemoryReserve::GiveUp);
}

MemoryReserve::~MemoryReserve() {
    std::set_new_handler(previous_);
    current = nullptr;
}

// The first failure gives the reserve up and returns, so that operator new
// tries again; a failure after that is the bad_alloc it is.
void MemoryReserve::GiveUp() {
    if (current == nullptr || current->block_ == nullptr) throw std::bad_alloc();
    current->block_.reset();
}

bool MemoryRanOut() { return current != nullptr && current->ranOut(); }

void StopIfMemoryRanOut() {
    if (MemoryRanOut()) throw std::bad_alloc();
}

}  // namespace host
