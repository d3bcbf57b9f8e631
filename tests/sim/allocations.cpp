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

// Every form that the replaced delete may free is replaced too, so that
// what one allocator gives the other never frees (the sanitizers check).
void *operator new(size_t size, const std::nothrow_t & /*tag*/) noexcept {
    calls.fetch_add(1);
    return std::malloc(size == 0 ? 1 : size);
}

void *operator new(size_t size) {
    if (void *memory = operator new(size, std::nothrow)) {
        return memory;
    }
    throw std::bad_alloc();
}

void *operator new[](size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }

void *operator new[](size_t size) { return operator new(size); }

void operator delete(void *memory) noexcept { std::free(memory); }

void operator delete(void *memory, size_t /*size*/) noexcept { std::free(memory); }

void operator delete(void *memory, const std::nothrow_t & /*tag*/) noexcept { std::free(memory); }

void operator delete[](void *memory) noexcept { std::free(memory); }

void operator delete[](void *memory, size_t /*size*/) noexcept { std::free(memory); }

void operator delete[](void *memory, const std::nothrow_t & /*tag*/) noexcept { std::free(memory); }
