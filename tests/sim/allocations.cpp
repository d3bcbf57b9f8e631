#include "allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> calls{0};

}  // namespace

namespace allocations {

size_t count() { return calls.load(); }

}  // namespace allocations

void *operator new(size_t size) {
    calls.fetch_add(1);
    if (void *memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The nothrow forms too, so that memory from either is freed as it was taken.
void *operator new(size_t size, const std::nothrow_t & /*tag*/) noexcept {
    calls.fetch_add(1);
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void *memory) noexcept { std::free(memory); }

void operator delete(void *memory, const std::nothrow_t & /*tag*/) noexcept { std::free(memory); }

void operator delete(void *memory, size_t /*size*/) noexcept { std::free(memory); }
